/*
 * Words the distance between two moments as ICU relative time in the largest unit that fits at
 * least once. The signed difference picks an amount and a unit, and a formatter cached per thread
 * turns them into text. An ICU failure gives an empty string.
 */
#include "AppModels/text/RelativeDate.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace clipmoor {

std::string relativeDateText(std::chrono::system_clock::time_point date,
                             std::chrono::system_clock::time_point now, const std::string& locale,
                             RelativeDateUnits units) {
    // Negative for a date in the past; the sign is kept through to the formatter, which chooses
    // between past and future wording.
    const double seconds = std::chrono::duration<double>(date - now).count();
    // The largest unit of which at least one whole fits, as calendars speak of time.
    constexpr std::array<std::pair<double, URelativeDateTimeUnit>, 6> lengths{
        {{365 * 86400.0, UDAT_REL_UNIT_YEAR},
         {30 * 86400.0, UDAT_REL_UNIT_MONTH},
         {7 * 86400.0, UDAT_REL_UNIT_WEEK},
         {86400.0, UDAT_REL_UNIT_DAY},
         {3600.0, UDAT_REL_UNIT_HOUR},
         {60.0, UDAT_REL_UNIT_MINUTE}}};
    double amount = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The table runs from longest to shortest, so the first match is the largest unit. Months
    // count as 30 days and years as 365: 45 days ago gives -1.5, cut to -1 month.
    for (const auto& [length, candidate] : lengths) {
        if (std::fabs(seconds) >= length) {
            amount = std::trunc(seconds / length);
            unit = candidate;
            break;
        }
    }
    // A card is drawn often: each thread keeps its formatter for the locale and units it last asked for.
    thread_local std::string formatterLocale;
    thread_local RelativeDateUnits formatterUnits = RelativeDateUnits::short_;
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    UErrorCode status = U_ZERO_ERROR;
    // Building a formatter is costly, so it is rebuilt only when the locale or the units differ
    // from the last call on this thread.
    if (!formatter || formatterLocale != locale || formatterUnits != units) {
        const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        const UDateRelativeDateTimeFormatterStyle style =
            units == RelativeDateUnits::wide ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT;
        formatter = std::make_unique<icu::RelativeDateTimeFormatter>(where, nullptr, style,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        formatterLocale = locale;
        formatterUnits = units;
        // The formatter is dropped so that the next call builds a new one instead of using one
        // that failed, even though the cache key is already set.
        if (U_FAILURE(status)) {
            formatter.reset();
            return {};
        }
    }
    icu::UnicodeString text;
    // Unlike formatNumeric, format may pick a word such as "yesterday" for -1 day.
    formatter->format(amount, unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string out;
    return text.toUTF8String(out);
}

}  // namespace clipmoor
