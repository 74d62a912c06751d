/*
 * Pins the wording of durations and relative dates, and the trimming, folding and ordering of text
 * for search and title sorting. The functions are called directly, mostly over tables of input and
 * expected text, and the tests share no state. Date tests pass in the present moment and the
 * locale instead of taking them from the machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AppFeature/onboarding/ConnectionStatus.h"
#include "AppModels/text/DurationText.h"
#include "AppModels/text/RelativeDate.h"
#include "AppModels/text/SearchText.h"

namespace clipmoor {
namespace {

// Without tenths the seconds are cut, so 59'999 ms reads 0:59. With tenths they are rounded first,
// so the same value becomes 60.0 s and reads 1:00.0. Minutes never turn into hours: 3'725'000 ms
// is 62:05. Negative values and NaN read as zero.
TEST(DurationText, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double ms;
        bool tenths;
        const char* text;
    } cases[] = {
        {65'300, false, "1:05"},
        {65'300, true, "1:05.3"},
        {3'725'000, false, "62:05"},
        {-500, false, "0:00"},
        {0, true, "0:00.0"},
        {59'999, false, "0:59"},
        // Rounded to tenths before the split: never "0:60.0".
        {59'999, true, "1:00.0"},
        {119'960, true, "2:00.0"},
        {61'000, false, "1:01"},
        {nan, true, "0:00.0"},
        {nan, false, "0:00"},
        {-infinity, false, "0:00"},
        // Values too large to count saturate instead of overflowing.
        {1e300, false, "1500000000000000:00"},
        {infinity, true, "1500000000000000:00.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(durationText(c.ms, c.tenths), c.text);
    }
}

// The argument is in seconds. Values that cannot be put as a sensible count, NaN and 1e300 here,
// give the same digits as durationText without tenths.
TEST(AboutSecondsText, RoundsHalvesAwayAndFallsBackToDigits) {
    EXPECT_EQ(aboutSecondsText(12.4), "About 12 seconds");
    EXPECT_EQ(aboutSecondsText(12.5), "About 13 seconds");
    EXPECT_EQ(aboutSecondsText(std::numeric_limits<double>::quiet_NaN()), "0:00");
    EXPECT_EQ(aboutSecondsText(1e300), "1500000000000000:00");
}

TEST(RelativeDateText, NamedShortUnits) {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::time_point(seconds(1'738'318'500));
    // Exactly one day back gets a word instead of a number. In the next line the 5 minutes past 3
    // hours are dropped.
    EXPECT_EQ(relativeDateText(now - hours(24), now, "en_US"), "yesterday");
    EXPECT_EQ(relativeDateText(now - hours(3) - minutes(5), now, "en_US"), "3 hr. ago");
    EXPECT_EQ(relativeDateText(now + minutes(2), now, "en_US"), "in 2 min.");
    EXPECT_EQ(relativeDateText(now - hours(24 * 3), now, "de_DE"), "vor 3 Tagen");
}

// The connection row's sentence reads the last call in wide units, with named days.
TEST(RelativeDateText, WideUnitsInTheConnectionRowSentence) {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::time_point(seconds(1'738'318'500));
    struct Case {
        // Positive values lie in the past; the negative one in the table makes a moment 2 minutes
        // ahead of now.
        system_clock::duration ago;
        const char* words;
    } cases[] = {
        {seconds(2), "2 seconds ago"},          {seconds(59), "59 seconds ago"},
        {seconds(60), "1 minute ago"},          {minutes(2) + seconds(40), "2 minutes ago"},
        {hours(3) + minutes(5), "3 hours ago"}, {hours(24), "yesterday"},
        {hours(24 * 3), "3 days ago"},          {-minutes(2), "in 2 minutes"},
    };
    // Units are cut, not rounded: 2 minutes 40 seconds reads as 2 minutes. The change from seconds
    // to minutes comes at exactly 60 seconds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string words = relativeDateText(now - c.ago, now, "en_US", RelativeDateUnits::wide);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(ConnectionStatus{true}.detail(words),
                  std::string("Clipmoor answered its last call ") + c.words + ".");
    }
    EXPECT_EQ(relativeDateText(now - minutes(5), now, "de_DE", RelativeDateUnits::wide), "vor 5 Minuten");
    // The short units of the cards stay as they were.
    EXPECT_EQ(relativeDateText(now - seconds(2), now, "en_US"), "2 sec. ago");
}

TEST(SearchText, TrimsSpacesAndTabsButNotLineBreaks) {
    EXPECT_EQ(searchTrimmed("  reel\t"), "reel");
    // Spaces outside ASCII are trimmed too: no-break, ideographic and em space.
    EXPECT_EQ(searchTrimmed("\u00A0\u3000reel\u2003"), "reel");
    EXPECT_EQ(searchTrimmed("\nreel\n"), "\nreel\n");
    EXPECT_EQ(searchTrimmed("   "), "");
}

TEST(SearchText, CaseFoldingMatchesAcrossScripts) {
    EXPECT_EQ(caseFolded("Demo REEL"), caseFolded("demo reel"));
    EXPECT_EQ(caseFolded("STRASSE"), caseFolded("straße"));
    // Folding turns ß into ss, so folded text can be longer than its source, and a position found
    // in it need not be the same position in the title.
    EXPECT_NE(caseFolded("Straße").find(caseFolded("SS")), std::string::npos);
}

// Plain ASCII text is folded without ICU: it must fold exactly as ICU folds it, letters only, and
// text with any other character must still take ICU's way.
TEST(SearchText, AsciiFoldsLikeIcu) {
    std::string everyAscii;
    for (int c = 1; c < 0x80; ++c)
        everyAscii.push_back(static_cast<char>(c));
    std::string expected = everyAscii;
    // Only the 26 capitals move, by 32: A (65) becomes a (97), while neighbours such as @ and [
    // stay as they are.
    for (char& c : expected)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    EXPECT_EQ(caseFolded(everyAscii), expected);
    // The row with KAFFEE mixes both kinds, so its ASCII capitals must fold on ICU's way as well.
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Tap the Button 7", "tap the button 7"},
        {"", ""},
        {"ÄRGER über KAFFEE", "ärger über kaffee"},
        {"\u212A"
         "ELVIN",
         "kelvin"},  // the Kelvin sign folds to an ASCII k
        {"ΣΟΦΙΑ", "σοφια"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caseFolded(c.text), c.folded) << c.text;
}

TEST(SearchText, TitleOrderIsNumericAndCaseInsensitive) {
    // Compared character by character, Take 10 would come before Take 2, because 1 sorts before 2.
    EXPECT_LT(titleSortKey("Take 2", "en"), titleSortKey("Take 10", "en"));
    EXPECT_EQ(titleSortKey("demo", "en"), titleSortKey("Demo", "en"));
    // In plain byte order the capital B (66) would come before the small a (97).
    EXPECT_LT(titleSortKey("apple", "en"), titleSortKey("Banana", "en"));
}

}  // namespace
}  // namespace clipmoor
