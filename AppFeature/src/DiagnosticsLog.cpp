#include "AppFeature/DiagnosticsLog.h"

#include <cstdio>
#include <ctime>

#include "DemoCore/text/Excerpt.h"
#include "DemoCore/text/SensitiveText.h"

namespace clipmoor {

DiagnosticsLog::DiagnosticsLog(Masker masker, Sink sink, const Clock& clock)
    : masker_(std::move(masker)), sink_(std::move(sink)), clock_(clock) {}

std::string DiagnosticsLog::maskSensitive(const std::string& line) {
    std::string masked;
    std::size_t copied = 0;
    for (const SensitiveText::Match& match : SensitiveText::scan(line)) {
        const SensitiveText::Range bytes = SensitiveText::utf8Range(line, match.range);
        masked.append(line, copied, bytes.start - copied);
        masked += "[redacted]";
        copied = bytes.end;
    }
    masked.append(line, copied);
    return masked;
}

void DiagnosticsLog::log(const std::string& message) {
    // Mask first, then cut: a secret that straddles the cut would otherwise be kept as a fragment
    // the masker no longer recognises. The masker's scan is bounded by the prefix it is given.
    const std::string_view head = utf8Prefix(message, maskedPrefixBytes);
    const std::string maskedHead = masker_ ? masker_(std::string(head)) : std::string(head);
    // A cut line notes the length of the message it was cut from.
    const std::string masked = head.size() < message.size() || maskedHead.size() > maxLineBytes
                                   ? excerpt(maskedHead, maxLineBytes, message.size())
                                   : maskedHead;
    const std::string line = iso8601Milliseconds(clock_.now()) + " " + masked;
    {
        std::lock_guard guard(lock_);
        lines_.push_back(line);
        while (lines_.size() > capacity)
            lines_.pop_front();
    }
    if (sink_)
        sink_(masked);
}

std::vector<std::string> DiagnosticsLog::recent() const {
    std::lock_guard guard(lock_);
    return {lines_.begin(), lines_.end()};
}

namespace {

std::tm utc(SystemTime time) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

}  // namespace

std::string iso8601Seconds(SystemTime time) {
    const std::tm t = utc(time);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::optional<SystemTime> parseISO8601(const std::string& text) {
    std::tm t{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::size_t at = 19;
    long milliseconds = 0;
    if (at < text.size() && text[at] == '.') {
        long scale = 100;
        ++at;
        const std::size_t digitsStart = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            milliseconds += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == digitsStart)
            return std::nullopt;
    }
    if (at + 1 != text.size() || text[at] != 'Z')
        return std::nullopt;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const std::time_t seconds = timegm(&t);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(milliseconds);
}

}  // namespace clipmoor
