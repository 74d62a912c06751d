#include "AppFeature/DiagnosticsLog.h"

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

}  // namespace clipmoor
