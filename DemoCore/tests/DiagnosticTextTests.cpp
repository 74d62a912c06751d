/*
 * Checks the helpers that read meaning out of tool output: recognising a full disk or a network
 * failure in free text, measuring how far apart two names are, and building the `disk_full` error.
 * The tests share no state. The last two work with characters as a reader sees them, so their
 * expected numbers differ from byte counts.
 */
#include <gtest/gtest.h>

#include "DemoCore/errors/DiagnosticText.h"

namespace clipmoor {
namespace {

// The telling phrase may stand anywhere in the text, and each text is put to both checks, so a
// phrase that sets off the wrong one is caught too. Empty text matches neither.
TEST(DiagnosticText, RecognisesFailuresWhateverTheirCase) {
    struct Case {
        const char* text;
        bool diskFull;
        bool network;
    };
    const Case cases[] = {
        {"error: ENOSPC while writing", true, false},
        {"cp: /tmp/x: No Space Left On Device (while copying)", true, false},
        {"Not enough disk space to install", true, false},
        {"fatal: unable to access 'HTTPS://github.com/org/pkg.git/': Could not resolve host", false, true},
        {"FATAL: UNABLE TO ACCESS 'https://example.com/'", false, true},
        {"The Internet connection appears to be offline.", false, true},
        {"ssh: connect to host: Connection timed out", false, true},
        {"error: build failed", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DiagnosticText::isDiskFull(c.text), c.diskFull);
        EXPECT_EQ(DiagnosticText::isNetworkFailure(c.text), c.network);
    }
}

TEST(DiagnosticText, EditDistanceCountsCharactersIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        size_t distance;
    };
    // Swapped neighbours cost two edits, not one. `kitten` to `sitting` takes three: k to s, e to
    // i, and an added g.
    const Case cases[] = {
        {"", "Home", 4},
        {"Home", "", 4},
        {"HomeView", "homeview", 0},
        {"ab", "ba", 2},
        {"kitten", "sitting", 3},
        {"caf\u00e9", "cafe\u0301", 0},          // canonically equivalent characters
        {"\U0001F468\u200D\U0001F469", "x", 1},  // one grapheme cluster counts once
        {"\u00C9COLE", "\u00e9cole", 0},         // non-ASCII case folding
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(DiagnosticText::editDistance(c.a, c.b), c.distance);
    }
}

TEST(DiagnosticText, DiskFullErrorKeepsTheLast300Characters) {
    std::string raw(700, 'a');
    raw += std::string(300, 'b');
    ToolError error = DiagnosticText::diskFullError(raw);
    EXPECT_EQ(error.code, "disk_full");
    EXPECT_EQ(error.hint, "The disk is full: " + std::string(300, 'b'));
    EXPECT_EQ(error.cause, "No space left on device.");
    EXPECT_FALSE(error.fix.has_value());
    // Text shorter than the limit is kept whole.
    EXPECT_EQ(DiagnosticText::diskFullError("0123456789").hint, "The disk is full: 0123456789");
    // Multi-byte characters are never cut in half.
    std::string accented;
    for (int i = 0; i < 400; ++i)
        accented += "\u00e9";
    // Each of the 400 characters takes two bytes in UTF-8, so the 300 that are kept add 600 bytes
    // to the prefix. A limit counted in bytes would add only 300.
    EXPECT_EQ(DiagnosticText::diskFullError(accented).hint.size(),
              std::string("The disk is full: ").size() + 600);
}

}  // namespace
}  // namespace clipmoor
