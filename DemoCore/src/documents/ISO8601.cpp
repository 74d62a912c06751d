/*
 * Formats time points as text and parses such text back. The two UTC formatters and the local one
 * start from the same floored second. parseISO8601 accepts a single 20-character UTC form, while
 * parseDateTime also takes fractions of a second, numeric offsets and a leap second. Both parsers
 * return nullopt for text they do not accept, and leave the check for real calendar dates to
 * year_month_day.
 */
#include "DemoCore/documents/ISO8601.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace clipmoor {
namespace {

std::time_t wholeSeconds(std::chrono::system_clock::time_point date) {
    // Floor, so that a time just before a second boundary never shows the next second.
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count());
}

// Digits at `at` of exactly `count` characters.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // Too short a text gives nullopt rather than a read past its end, which lets parseDateTime
    // call this before it knows the length.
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

}  // namespace

std::string iso8601String(std::chrono::system_clock::time_point date) {
    std::time_t seconds = wholeSeconds(date);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

std::string iso8601Milliseconds(std::chrono::system_clock::time_point date) {
    std::time_t seconds = wholeSeconds(date);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // Measured from the same floor as the seconds, so it stays within 0 to 999 even before 1970: a
    // quarter second before the epoch floors to -1 s and leaves 750 ms, shown as 23:59:59.750.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        date - std::chrono::floor<std::chrono::seconds>(date))
                        .count();
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(ms));
    return buffer;
}

std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // A second of 60 is refused here, unlike in parseDateTime.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // Refuses days the month does not have, such as 2023-02-29.
    if (!ymd.ok())
        return std::nullopt;
    return sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s);
}

std::optional<std::chrono::system_clock::time_point> parseDateTime(std::string_view text) {
    using namespace std::chrono;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // The digit checks must come first: seconds found at 17 and 18 prove that the text has at
    // least 19 characters, so the separator positions exist.
    if (!y || !mo || !d || !h || !mi || !s || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // A leap second is a valid stamp; it reads as the next second.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    // The first position after the seconds.
    std::size_t at = 19;
    nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        std::size_t end = ++at;
        // The first digit counts tenths, or 100,000,000 ns, so ".25" adds 200,000,000 and
        // 50,000,000. After nine digits the scale is 0, and further digits are accepted but add
        // nothing.
        long long scale = 100000000;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            fraction += nanoseconds((text[end] - '0') * scale);
            scale /= 10;
            ++end;
        }
        // A dot needs at least one digit after it.
        if (end == at)
            return std::nullopt;
        at = end;
    }
    minutes offset{0};
    const std::string_view zone = text.substr(std::min(at, text.size()));
    if (zone != "Z") {
        // Either "+0200" or "+02:00" in length. A text that ends after the seconds has an empty
        // zone and is refused here, because a stamp without a zone names no single moment.
        if (zone.size() != 5 && zone.size() != 6)
            return std::nullopt;
        const bool colon = zone.size() == 6;
        const auto zoneHours = digits(zone, 1, 2), zoneMinutes = digits(zone, colon ? 4 : 3, 2);
        if ((zone[0] != '+' && zone[0] != '-') || (colon && zone[3] != ':') || !zoneHours || !zoneMinutes ||
            *zoneHours > 23 || *zoneMinutes > 59)
            return std::nullopt;
        offset = hours(*zoneHours) + minutes(*zoneMinutes);
        if (zone[0] == '-')
            offset = -offset;
    }
    // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00:00+02:00 is
    // 10:00:00 UTC.
    const auto stamp = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - offset;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(stamp.time_since_epoch() + fraction));
}

std::string localCompactTimestamp(std::chrono::system_clock::time_point date) {
    std::time_t seconds = wholeSeconds(date);
    // localtime_r need not look at TZ again after the first call; tzset makes it do so.
    tzset();
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char buffer[64];
    // The stamp carries no zone, so the hour repeated when clocks go back can give the same text
    // twice; newTakeId copes by adding a counter.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

}  // namespace clipmoor
