#include "AppModels/text/FormattedDay.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace clipmoor {

namespace {

using WallClock = std::chrono::system_clock;

// Digits at `at` of exactly `count` characters.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<WallClock::time_point> parseStamp(std::string_view text) {
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    std::size_t at = 19;
    std::chrono::nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        std::size_t end = ++at;
        long long scale = 100000000;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            fraction += std::chrono::nanoseconds((text[end] - '0') * scale);
            scale /= 10;
            ++end;
        }
        if (end == at)
            return std::nullopt;
        at = end;
    }
    std::chrono::minutes offset{0};
    const std::string_view zone = text.substr(std::min(at, text.size()));
    if (zone != "Z") {
        if (zone.size() != 5 && zone.size() != 6)
            return std::nullopt;
        const bool colon = zone.size() == 6;
        const auto zoneHours = digits(zone, 1, 2), zoneMinutes = digits(zone, colon ? 4 : 3, 2);
        if ((zone[0] != '+' && zone[0] != '-') || (colon && zone[3] != ':') || !zoneHours || !zoneMinutes ||
            *zoneHours > 23 || *zoneMinutes > 59)
            return std::nullopt;
        offset = std::chrono::hours(*zoneHours) + std::chrono::minutes(*zoneMinutes);
        if (zone[0] == '-')
            offset = -offset;
    }
    const auto stamp = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                       std::chrono::minutes(*minute) + std::chrono::seconds(*second) - offset;
    return WallClock::time_point(
        std::chrono::duration_cast<WallClock::duration>(stamp.time_since_epoch() + fraction));
}

std::string format(WallClock::time_point date, icu::DateFormat::EStyle timeStyle, const std::string& locale,
                   const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, timeStyle, where));
    if (!formatter)
        return {};
    if (!timeZone.empty())
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    const UDate millis = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    icu::UnicodeString text;
    formatter->format(millis, text);
    std::string out;
    return text.toUTF8String(out);
}

}  // namespace

std::string formattedDay(std::string_view iso8601, const std::string& locale, const std::string& timeZone) {
    const std::optional<WallClock::time_point> date = parseStamp(iso8601);
    if (!date)
        return std::string(iso8601);
    std::string text = format(*date, icu::DateFormat::kNone, locale, timeZone);
    return text.empty() ? std::string(iso8601) : text;
}

std::string shortDateTime(WallClock::time_point date, const std::string& locale,
                          const std::string& timeZone) {
    return format(date, icu::DateFormat::kShort, locale, timeZone);
}

}  // namespace clipmoor
