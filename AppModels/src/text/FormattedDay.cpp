/*
 * Formats a moment through ICU as a medium-length date, alone or with a short time, for a given
 * locale and time zone. An empty locale or zone means the system's default. The day form starts
 * from ISO 8601 text and hands that text back when it cannot be parsed or formatted, so a caller
 * still has something to show.
 */
#include "AppModels/text/FormattedDay.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

#include "DemoCore/documents/ISO8601.h"

namespace clipmoor {

namespace {

using WallClock = std::chrono::system_clock;

std::string format(WallClock::time_point date, icu::DateFormat::EStyle timeStyle, const std::string& locale,
                   const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, timeStyle, where));
    if (!formatter)
        return {};
    // The formatter takes ownership of the zone, so it is not deleted here. ICU answers an unknown
    // zone name with a zone that behaves as GMT, not with null.
    if (!timeZone.empty())
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    // UDate counts milliseconds since the Unix epoch as a double.
    const UDate millis = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    icu::UnicodeString text;
    formatter->format(millis, text);
    std::string out;
    return text.toUTF8String(out);
}

}  // namespace

std::string formattedDay(std::string_view iso8601, const std::string& locale, const std::string& timeZone) {
    const std::optional<WallClock::time_point> date = parseDateTime(iso8601);
    if (!date)
        return std::string(iso8601);
    std::string text = format(*date, icu::DateFormat::kNone, locale, timeZone);
    // Empty text means that no formatter could be made.
    return text.empty() ? std::string(iso8601) : text;
}

std::string shortDateTime(WallClock::time_point date, const std::string& locale,
                          const std::string& timeZone) {
    return format(date, icu::DateFormat::kShort, locale, timeZone);
}

}  // namespace clipmoor
