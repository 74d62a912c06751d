// The Look section's values and edits: what each control shows for a stored style, what each
// control stores, colours as hex, and one undo step per colour drag.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include "AppModels/editor/CaptionLookForm.h"
#include "EditorFakes.h"

namespace clipmoor::testing {
namespace {

using namespace std::chrono_literals;

// Each channel is clamped to 0 through 1, multiplied by 255 and cut: 0.5 gives 127.5, so 7F, and
// 0.999 gives 254.7, so FE. An alpha of 0.995 already counts as opaque and adds no digits, while
// 0.994 adds FD. NaN becomes 00 in a colour channel but opaque as alpha.
TEST(CaptionColorHex, TruncatesClampsAndAddsAlphaOnlyWhenSeeThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        CaptionColor color;
        const char* hex;
    } cases[] = {
        {{1, 1, 1, 1}, "#FFFFFF"},
        {{0, 0, 0, 0.72}, "#000000B7"},  // 183.6 truncated
        {{0.5, 0.25, 0.999, 0.995}, "#7F3FFE"},
        {{0, 0, 0, 0.994}, "#000000FD"},
        {{1.5, -0.2, inf, 1}, "#FF00FF"},
        {{nan, 0, 0, nan}, "#000000"},
        {{0, 0, 0, -1}, "#00000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captionColorHex(c.color), c.hex);
}

// One row: a take is opened with the stored style, the change is made through the model, and both
// the resulting document and the section's form are compared.
struct LookCase {
    const char* name;
    // Nullopt is a document without any caption style, which differs from a style whose fields are
    // all empty.
    std::optional<CaptionStyle> stored;
    std::function<void(ReviewModel&)> change;
    std::optional<CaptionStyle> after;
    // What the section then shows.
    std::string preset;
    // The weight in effect, not the stored one: the bold preset shows heavy although its style
    // stores no weight.
    std::string weight;
    bool background;
    // Nullopt in the rows where the background is off.
    std::optional<CaptionColor> backgroundColor;
    bool warning;
};

// Arguments left out stay unset in the style, so the comparison also fails when an edit stores a
// field it should not touch.
CaptionStyle style(std::optional<std::string> preset, std::optional<std::string> weight = {},
                   std::optional<std::string> textColor = {}, std::optional<std::string> background = {}) {
    CaptionStyle s;
    s.preset = std::move(preset);
    s.weight = std::move(weight);
    s.textColor = std::move(textColor);
    s.background = std::move(background);
    return s;
}

TEST(CaptionLookSection, ShowsAndStoresWhatEachControlSays) {
    // For rows that test only how a stored style is shown.
    const auto none = [](ReviewModel&) {};
    const std::vector<LookCase> cases{
        {"no style", std::nullopt, none, std::nullopt, "pill", "bold", true, CaptionColor::shade(), false},
        {"plain has no background", std::nullopt, [](ReviewModel& m) { m.setCaptionPreset("plain"); },
         style("plain"), "plain", "bold", false, std::nullopt, false},
        {"bold shows its heavy weight", std::nullopt, [](ReviewModel& m) { m.setCaptionPreset("bold"); },
         style("bold"), "bold", "heavy", false, std::nullopt, false},
        {"pill again removes the style", style("plain"), [](ReviewModel& m) { m.setCaptionPreset("pill"); },
         std::nullopt, "pill", "bold", true, CaptionColor::shade(), false},
        {"the default weight is stored", std::nullopt, [](ReviewModel& m) { m.setCaptionWeight("bold"); },
         style(std::nullopt, "bold"), "pill", "bold", true, CaptionColor::shade(), false},
        {"background on", style("plain"), [](ReviewModel& m) { m.setCaptionBackground(true); },
         style("plain", {}, {}, "#000000B8"), "plain", "bold", true, CaptionColor::fromHex("#000000B8"),
         false},
        {"background off is a stored value", std::nullopt,
         [](ReviewModel& m) { m.setCaptionBackground(false); }, style(std::nullopt, {}, {}, "none"), "pill",
         "bold", false, std::nullopt, false},
        {"picked shade", std::nullopt,
         [](ReviewModel& m) {
             // 0.72 * 255 is 183.6, cut to 183, so picking this colour stores B7, one less than
             // the B8 stored by switching the background on.
             m.setCaptionBackgroundColor({0, 0, 0, 0.72});
         },
         style(std::nullopt, {}, {}, "#000000B7"), "pill", "bold", true, CaptionColor::fromHex("#000000B7"),
         false},
        {"lower third shows the shade for its own panel", style("lower_third"), none, style("lower_third"),
         "lower_third", "bold", true, CaptionColor::shade(), false},
        {"unknown preset", style("neon", "heavy"), none, style("neon", "heavy"), "neon", "heavy", false,
         std::nullopt, true},
        {"dark text without background", std::nullopt,
         [](ReviewModel& m) {
             // Both edits must end up in one style: dark text beside a background of "none" is the
             // pair for which this row expects the warning.
             m.setCaptionBackground(false);
             m.setCaptionTextColor({0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0, 1});
         },
         style(std::nullopt, {}, "#111111", "none"), "pill", "bold", false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each row keeps documents, undo steps and saved files from carrying over.
        EditorBench bench;
        RenderDocument stored = RenderDocument::defaultFor("take-1");
        stored.captionStyle = c.stored;
        bench.media.addTake(takeLog("take-1", 10000), stored);
        bench.openLoaded();
        c.change(*bench.model);
        // Checked before the queues or the clock move again: an edit must show in the document at
        // once.
        EXPECT_EQ(bench.model->document().captionStyle, c.after);
        const CaptionLookForm form = CaptionLookForm::of(bench.model->document());
        EXPECT_EQ(form.preset, c.preset);
        EXPECT_EQ(form.weight, c.weight);
        EXPECT_EQ(form.background, c.background);
        EXPECT_EQ(form.backgroundColor, c.backgroundColor);
        EXPECT_EQ(form.warning, c.warning);
        // Reset is offered whenever a style is stored, even one with an unknown preset, and not
        // when the edit removed it.
        EXPECT_EQ(form.canReset, c.after.has_value());
        // Lets the rebuild delay pass and empties the queues, so that work the edit left waiting
        // is done before the file is examined.
        bench.settle();
        // For rows without a change, this shows that opening the take left the stored style as it
        // was.
        EXPECT_EQ(bench.media.takes.at("take-1").file->captionStyle, c.after);  // saved
    }
}

// Reads the form straight from a default document, so no model or bench is needed.
TEST(CaptionLookSection, DefaultsShowForAnEmptyStyle) {
    const CaptionLookForm form = CaptionLookForm::of(RenderDocument::defaultFor("take-1"));
    EXPECT_EQ(form.position, "auto");
    EXPECT_EQ(form.size, "m");
    EXPECT_EQ(form.text, CaptionColor::white());
    EXPECT_FALSE(form.canReset);
}

// Unlike the weight, whose default is stored when chosen, size and position go back to unset when
// their default is picked.
TEST(CaptionLookSection, DefaultPositionAndSizeStoreNothing) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    bench.model->setCaptionSize("xl");
    bench.model->setCaptionPosition("top");
    EXPECT_EQ(bench.model->document().captionStyle->size, "xl");
    // The position "top" still holds the style in place here; only the next call leaves it with no
    // fields.
    bench.model->setCaptionSize("m");
    bench.model->setCaptionPosition("auto");
    // The style itself must be gone, not merely empty, or the section would still offer a reset.
    EXPECT_FALSE(bench.model->document().captionStyle);
}

// Repeated colour changes in quick succession share one undo step, which leads back to the state
// before the first of them.
TEST(CaptionLookSection, AColourDragIsOneUndoStep) {
    EditorBench bench;
    bench.media.addTake(takeLog("take-1", 10000));
    bench.openLoaded();
    for (int step = 0; step <= 4; ++step) {  // two seconds, a step every half second
        // Red goes through 0, 0.25, 0.5, 0.75 and 1, so each call stores a different colour and
        // none can be skipped as unchanged.
        bench.model->setCaptionTextColor({step / 4.0, 0.5, 0.5, 1});
        // Only the clock moves and the queues are not run, so the merging cannot depend on queued
        // work.
        bench.clock.advance(500ms);
    }
    // Red ends at 1, hence FF; the others are 127.5 cut to 127, hence 7F.
    EXPECT_EQ(bench.model->document().captionStyle->textColor, "#FF7F7F");
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Caption Color");
    bench.undo->undo();
    // Back to no style at all, not to the previous step's #BF7F7F.
    EXPECT_FALSE(bench.model->document().captionStyle);
    // Nothing is left to undo, so the earlier colours filed no steps of their own.
    EXPECT_FALSE(bench.undo->canUndo());
}

}  // namespace
}  // namespace clipmoor::testing
