/*
 * Turns a system-clock time into a UTC text with whole seconds and back. Both directions go
 * through the calendar types of std::chrono, and reading checks the layout first, then the digits,
 * then the calendar.
 */
#include "ISO8601Date.h"

#include <array>
#include <cstdio>

namespace clipmoor::iso8601 {
namespace {

using namespace std::chrono;

// The range from at to at + count must lie within text, which parse ensures by checking the size
// first. Signs and spaces are refused.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string format(Date date) {
    // floor rounds towards the past, so half a second before 1970 becomes 1969-12-31T23:59:59Z and
    // the time of day cannot go negative.
    const sys_seconds seconds = floor<std::chrono::seconds>(date);
    const sys_days day = floor<days>(seconds);
    const year_month_day ymd(day);
    const hh_mm_ss time(seconds - day);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text.data();
}

std::optional<Date> parse(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // A leap second written as 60 is refused.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // Catches days the month lacks: 2025-02-29 fails, 2024-02-29 passes.
    if (!ymd.ok())
        return std::nullopt;
    return sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s);
}

}  // namespace clipmoor::iso8601
