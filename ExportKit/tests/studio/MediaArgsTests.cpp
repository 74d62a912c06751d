// The media tools' argument records: decoding rules, the argument checks and how render arguments
// change the saved render document.
#include <gtest/gtest.h>

#include <limits>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/MediaArgs.h"

namespace clipmoor {
namespace {

JSONValue parse(const char* text) {
    return JSONValue::parse(text);
}

std::string decodeError(const char* text) {
    try {
        json::decode<RenderArgs>(parse(text));
    } catch (const json::DecodingError& error) {
        return error.what();
    }
    return "";
}

// Runs the check, requires the code bad_request and gives back the hint. An empty string means
// that the check passed, which is why accepted cases in the tables below expect an empty message.
std::string checkError(const std::function<void()>& check) {
    try {
        check();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        return error.hint;
    }
    return "";
}

TEST(MediaArgsTest, DecodingIsStrictAndNamesTheKeyPath) {
    struct Case {
        const char* arguments;
        const char* pathInError;  // nullptr: decodes
    };
    // Numbers are judged by value: 3.0 serves as a step number, 2.5 does not, and the string "20"
    // is not a number. Keys that are not known (shade, other) are skipped, and null counts as
    // absent. When take_id and presets are both wrong, the message names take_id.
    const Case cases[] = {
        {R"({"take_id": "t", "slow_mo": [3]})", nullptr},
        {R"({"take_id": "t", "slow_mo": 3})", "slow_mo"},
        {R"({"slow_mo": [3.0]})", nullptr},
        {R"({"slow_mo": [2.5]})", "slow_mo[0]"},
        {R"({"length_s": "20"})", "length_s"},
        {R"({"reset": null, "style": {"zoom": "subtle", "shade": 3}, "other": [1]})", nullptr},
        {R"({"style": {"captions": "yes"}})", "style.captions"},
        {R"({"zooms": [{"start_ms": 0, "end_ms": 900, "scale": 1.5}]})", "zooms[0]"},
        {R"({"zooms": [{"start_ms": 0, "end_ms": 900, "scale": 1.5, "center": {"x": 0.5, "y": 0.5}}]})",
         "zooms[0]"},
        {R"({"captions": [{"step": 1}, {"step": "2"}]})", "captions[1].step"},
        {R"({"presets": "x_16x9"})", "presets"},
        {R"({"title_card": {"subtitle": "no title"}})", "title_card"},
        {R"({"take_id": 7, "presets": 3})", "take_id"},
        {R"(["take_id"])", ""},
    };
    for (const Case& c : cases) {
        const std::string error = decodeError(c.arguments);
        if (!c.pathInError) {
            EXPECT_EQ(error, "") << c.arguments;
        } else {
            EXPECT_NE(error, "") << c.arguments;
            // For the array at the root the expected path is empty, and `find` of an empty string
            // succeeds at once, so that case rests on the check for a non-empty error just above.
            EXPECT_NE(error.find(c.pathInError), std::string::npos) << c.arguments << " → " << error;
        }
    }
    const auto args = json::decode<RenderArgs>(parse(R"({"length_s": 20, "reset": null,
        "zooms": [{"start_ms": 0, "end_ms": 900, "scale": 1.5, "center": [0.5, 0.25], "step": 2}]})"));
    EXPECT_EQ(args.lengthS, 20.0);
    EXPECT_FALSE(args.reset);
    ASSERT_TRUE(args.zooms);
    EXPECT_TRUE(args.zooms->front().enabled);
    EXPECT_EQ(args.zooms->front().step, 2);

    EXPECT_EQ(json::decode<ExportArgs>(parse(R"({"fps": 60.0})")).fps, 60);
    EXPECT_THROW(json::decode<ExportArgs>(parse(R"({"fps": 60.5})")), json::DecodingError);
}

TEST(MediaArgsTest, CaptionFormsAreCheckedBeforeStepNumbers) {
    struct Case {
        const char* captions;
        const char* message;
    };
    // In the second case the step number at index 0 is wrong too, but the report is about index 1:
    // the forms of the entire list are checked before the first step number. A caption with both
    // `step` and `start_ms` passes.
    const Case cases[] = {
        {R"([{"text": "hi"}])",
         "captions[0] needs `step` (a step's caption) or `start_ms` (a free caption)."},
        {R"([{"step": 0}, {"text": "x"}])",
         "captions[1] needs `step` (a step's caption) or `start_ms` (a free caption)."},
        {R"([{"step": 2}, {"step": 0}])", "captions[1].step: steps are numbered from 1."},
        {R"([{"step": 2, "start_ms": 500}, {"start_ms": 10}])", ""},
    };
    for (const Case& c : cases) {
        RenderArgs args;
        args.captions = json::decode<std::vector<CaptionArg>>(parse(c.captions));
        EXPECT_EQ(checkError([&] { args.checkCaptions(); }), c.message) << c.captions;
    }
}

TEST(MediaArgsTest, RedactRegionsAreChecked) {
    const std::string rect =
        ".rect must be [x, y, width, height] with a positive width and height, in the points observe lists "
        "as "
        "@x,y,w,h.";
    struct Case {
        const char* region;
        std::string message;
    };
    // The origin may be negative; width and height must be above zero, and a rect with three
    // numbers or none at all gives the same message. Style names are case-sensitive. A window of
    // no length (500 to 500) is refused, while one without an end passes.
    const Case cases[] = {
        {R"({"rect": [-5, -5, 10, 10]})", ""},
        {R"({"rect": [0, 0, 0, 10]})", "redact[0]" + rect},
        {R"({"rect": [0, 0, 10]})", "redact[0]" + rect},
        {R"({})", "redact[0]" + rect},
        {R"({"rect": [0, 0, 10, 10], "style": "Blur"})", "redact[0].style must be blur, pixelate, solid."},
        {R"({"rect": [0, 0, 10, 10], "from_ms": 500, "to_ms": 500})",
         "redact[0]: to_ms must be after from_ms (raw take ms)."},
        {R"({"rect": [0, 0, 10, 10], "from_ms": 500})", ""},
    };
    for (const Case& c : cases) {
        const auto arg = json::decode<RedactArg>(parse(c.region));
        EXPECT_EQ(checkError([&] { arg.region(0); }), c.message) << c.region;
    }
    const auto region =
        json::decode<RedactArg>(parse(R"({"rect": [1, 2, 3, 4], "to_ms": 9, "style": "solid"})")).region(2);
    EXPECT_EQ(region.rect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(region.toMs, 9);
    // A time left out stays empty and is not turned into 0, so the region remains open on that
    // side.
    EXPECT_FALSE(region.fromMs);
    EXPECT_EQ(region.style, RedactRegion::Style::solid);
}

TEST(MediaArgsTest, RemoveEntriesHaveOneForm) {
    const std::string either =
        "remove[0] needs either `step` (a step number from 1) or both `from_ms` and `to_ms` (raw take "
        "times), not "
        "both.";
    struct Case {
        const char* entry;
        std::string message;
        std::optional<RemoveRange> range;
    };
    // Step 3 becomes index 2. A range given backwards (900 to 100) passes unchanged, so code that
    // uses the result cannot count on an ordered range. The lowest 64-bit number has to be refused
    // before 1 is taken off, because that subtraction would overflow.
    const Case cases[] = {
        {R"({"step": 3})", "", RemoveRange::wholeStep(2)},
        {R"({"from_ms": 900, "to_ms": 100})", "", RemoveRange::range(900, 100)},
        {R"({"step": 0})", "remove[0].step: steps are numbered from 1.", std::nullopt},
        {R"({"step": -9223372036854775808})", "remove[0].step: steps are numbered from 1.", std::nullopt},
        {R"({"step": 2, "from_ms": 1})", either, std::nullopt},
        {R"({"from_ms": 1})", either, std::nullopt},
        {R"({})", either, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto arg = json::decode<RemoveArg>(parse(c.entry));
        EXPECT_EQ(checkError([&] { arg.removeRange(0); }), c.message) << c.entry;
        if (c.range) {
            EXPECT_EQ(arg.removeRange(0), *c.range) << c.entry;
        }
    }
}

TEST(MediaArgsTest, AutomaticRedactionKindsAndStyle) {
    using K = SensitiveKind;
    // Absent and empty are opposites: no list asks for the four kinds, an empty one for none,
    // which turns hiding off.
    EXPECT_EQ(RedactAutoArg::parseKinds(std::nullopt), (std::vector{K::email, K::phone, K::card, K::apiKey}));
    EXPECT_EQ(RedactAutoArg::parseKinds(std::vector<std::string>{}), std::vector<K>{});
    // Order and duplicates pass through here; sorting and dropping repeats is done when
    // `applyRedactAuto` puts the request into the document.
    EXPECT_EQ(RedactAutoArg::parseKinds(std::vector<std::string>{"phone", "email", "phone"}),
              (std::vector{K::phone, K::email, K::phone}));
    EXPECT_EQ(checkError([] {
                  RedactAutoArg::parseKinds(std::vector<std::string>{"email", "name"});
              }),
              "redact_auto.kinds: unknown kind \"name\"; use email, phone, card, api_key ([] turns it off).");
    // No style stays empty instead of becoming a default, so that applying the request can keep an
    // earlier style.
    EXPECT_EQ(RedactAutoArg::parseStyle(std::nullopt), std::nullopt);
    EXPECT_EQ(RedactAutoArg::parseStyle("pixelate"), RedactRegion::Style::pixelate);
    EXPECT_EQ(checkError([] { RedactAutoArg::parseStyle("soft"); }),
              "redact_auto.style must be blur, pixelate, solid.");
}

TEST(MediaArgsTest, StepNumbersBelowOneNeverBecomeIndices) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::optional<std::vector<std::int64_t>> slowMo;
        std::optional<std::int64_t> audioStep;
        std::string message;
    };
    // Numbers below 1 are stopped before they are turned into indices counted from 0, where the
    // lowest 64-bit number would overflow. No upper limit applies at this point, as the arguments
    // alone do not tell how many steps the take has, so step 4 passes.
    const Case cases[] = {
        {std::vector<std::int64_t>{0}, std::nullopt,
         "slow_mo: the take has no step 0 (steps are numbered from 1)."},
        {std::vector<std::int64_t>{2, lowest}, std::nullopt,
         "slow_mo: the take has no step -9223372036854775808 (steps are numbered from 1)."},
        {std::nullopt, lowest,
         "audio[0].step: the take has no step -9223372036854775808 (steps are numbered from 1)."},
        {std::vector<std::int64_t>{1, 4}, 3, ""},
    };
    for (const Case& c : cases) {
        RenderArgs args;
        args.slowMo = c.slowMo;
        if (c.audioStep)
            args.audio = std::vector{AudioClip{.file = "/a.m4a", .step = c.audioStep}};
        EXPECT_EQ(checkError([&] { args.checkStepNumbers(); }), c.message);
    }
}

// A document that holds something in every field the render arguments touch.
RenderDocument fullDocument() {
    // Steps are stored as indices from 0 while arguments count from 1: the edit with step 1 here
    // is the one an argument calls step 2. The free caption starting at 1000 ms is the one that
    // the caption cases below match or miss.
    RenderDocument d = RenderDocument::defaultFor("take-1");
    d.zooms = std::vector{ZoomBlock{.startMs = 0, .endMs = 900, .scale = 1.5, .center = {0.5, 0.5}}};
    d.trim = TimeRange{100, 9000};
    d.speed = std::vector{SpeedSegment{1000, 2000, 2}};
    d.slowMoSteps = std::vector<std::int64_t>{1};
    d.texts = std::vector{TextCaption{.text = "free", .startMs = 1000, .endMs = 3000}};
    d.captionStyle = CaptionStyle{.preset = "plain"};
    d.lengthS = 20;
    d.remove = std::vector{RemoveRange::wholeStep(0)};
    d.captions = {CaptionEdit{.step = 1, .text = "edited"}};
    d.style.background = "ocean";
    d.presets = {"x_16x9"};
    d.cut = "per_preset";
    d.pacing = "off";
    d.music = MusicSettings{.track = "harbour", .volume = 0.8};
    d.audio = std::vector{AudioClip{.file = "/v.m4a", .step = 0}};
    d.titleCard = TextCard{.title = "Hello", .subtitle = "sub"};
    d.endCard = TextCard{.title = "Bye"};
    d.redact = std::vector{RedactRegion{.rect = {1, 1, 5, 5}}};
    d.redactAuto = AutoRedact{.kinds = {SensitiveKind::email}};
    return d;
}

RenderDocument applied(const RenderDocument& before, const char* arguments) {
    RenderDocument document = before;
    json::decode<RenderArgs>(parse(arguments)).apply(document);
    return document;
}

TEST(MediaArgsTest, ResetClearsTheEditsAndKeepsTheLookAndTheSound) {
    const RenderDocument before = fullDocument();
    // The expected document is the full one minus nine fields. What is not cleared here must
    // survive a reset: style, presets, cut, pacing, music, audio clips, the two cards and both
    // kinds of redaction.
    RenderDocument expected = before;
    expected.zooms.reset();
    expected.captions.clear();
    expected.trim.reset();
    expected.speed.reset();
    expected.slowMoSteps.reset();
    expected.texts.reset();
    expected.captionStyle.reset();
    expected.lengthS.reset();
    expected.remove.reset();
    EXPECT_EQ(applied(before, R"({"reset": true})"), expected);
    EXPECT_EQ(applied(before, R"({"reset": false})"), before);

    // Reset first, then the other keys of the same call.
    const RenderDocument again = applied(
        before, R"({"reset": true, "zooms": [{"start_ms": 5, "end_ms": 9, "scale": 2, "center": [0, 0]}],
                    "trim": {"start_ms": 1, "end_ms": 2}})");
    ASSERT_TRUE(again.zooms);
    // In the opposite order the reset would clear the zoom and trim that came in the same call.
    // One zoom starting at 5 shows that the old one at 0 is gone and the new one was kept.
    EXPECT_EQ(again.zooms->size(), 1u);
    EXPECT_EQ(again.zooms->front().startMs, 5);
    EXPECT_EQ(again.trim, (TimeRange{1, 2}));
}

TEST(MediaArgsTest, EachKeyChangesItsFields) {
    const RenderDocument base = fullDocument();
    struct Case {
        const char* arguments;
        std::function<void(RenderDocument&)> expect;
    };
    // Keys differ in what an empty value leaves behind. An empty zooms list is stored as a list,
    // while speed, slow_mo and audio go back to no value. A length of 0 clears the length, and for
    // music either the track "none" or a volume of 0 removes the settings; a volume of 0.5 alone
    // keeps the track.
    const std::vector<Case> cases{
        {R"({"length_s": 0})", [](RenderDocument& d) { d.lengthS.reset(); }},
        {R"({"length_s": 31})", [](RenderDocument& d) { d.lengthS = 31; }},
        {R"({"style": {"zoom": "subtle"}})", [](RenderDocument& d) { d.style.zoom = "subtle"; }},
        {R"({"presets": []})", [](RenderDocument& d) { d.presets.clear(); }},
        {R"({"zooms": []})", [](RenderDocument& d) { d.zooms = std::vector<ZoomBlock>{}; }},
        {R"({"speed": []})", [](RenderDocument& d) { d.speed.reset(); }},
        {R"({"speed": [{"from_ms": 5000, "to_ms": 6000, "rate": 2}, {"from_ms": 1000, "to_ms": 2000, "rate": 4}]})",
         [](RenderDocument& d) {
             // The segments arrive as 5000 then 1000 and are stored by start time; the saved
             // segment is replaced, not merged.
             d.speed = std::vector{SpeedSegment{1000, 2000, 4}, SpeedSegment{5000, 6000, 2}};
         }},
        {R"({"slow_mo": []})", [](RenderDocument& d) { d.slowMoSteps.reset(); }},
        {R"({"slow_mo": [3, 1, 3]})",
         [](RenderDocument& d) {
             // [3, 1, 3] is sorted, freed of the repeat and shifted to indices: 0 and 2.
             d.slowMoSteps = std::vector<std::int64_t>{0, 2};
         }},
        {R"({"cut": "odd", "pacing": "smart"})",
         [](RenderDocument& d) {
             d.cut = "odd";
             d.pacing = "smart";
         }},
        {R"({"captions": [{"step": 2, "hidden": true}]})",
         [](RenderDocument& d) { d.captions = {CaptionEdit{.step = 1, .hidden = true}}; }},
        {R"({"captions": [{"step": 1, "text": "a"}, {"step": 1, "text": "b"}]})",
         [](RenderDocument& d) {
             // Captions of steps are merged: of the two entries for step 1 the later wins and
             // becomes index 0, and the saved edit at index 1 stays behind it.
             d.captions = {CaptionEdit{.step = 0, .text = "b"}, CaptionEdit{.step = 1, .text = "edited"}};
         }},
        {R"({"captions": [{"start_ms": 1000.4, "text": "moved"}]})",
         [](RenderDocument& d) {
             // A start of 1000.4 is close enough to the saved 1000 to count as the same caption,
             // which is replaced. With no end_ms the new one lasts 2500 ms and ends at 3500.4; the
             // old end of 3000 is not taken over.
             d.texts = std::vector{TextCaption{.text = "moved", .startMs = 1000.4, .endMs = 3500.4}};
         }},
        {R"({"captions": [{"start_ms": 400.0, "end_ms": 900, "text": "early"}, {"start_ms": 1000.6, "text": "b"}]})",
         [](RenderDocument& d) {
             // Here 1000.6 is too far from 1000, so the saved caption stays and a second one is
             // added after it. The list is ordered by start time, which puts 400 first.
             d.texts = std::vector{TextCaption{.text = "early", .startMs = 400, .endMs = 900},
                                   TextCaption{.text = "free", .startMs = 1000, .endMs = 3000},
                                   TextCaption{.text = "b", .startMs = 1000.6, .endMs = 3500.6}};
         }},
        {R"({"captions": [{"start_ms": 1000, "hidden": true, "text": "gone"}]})",
         [](RenderDocument& d) { d.texts.reset(); }},
        {R"({"caption_style": {"size": "l"}})",
         [](RenderDocument& d) { d.captionStyle = CaptionStyle{.preset = "plain", .size = "l"}; }},
        {R"({"title_card": {"title": ""}, "end_card": {"title": "Later"}})",
         [](RenderDocument& d) {
             // An empty title removes the card. The next case shows that a title of two blanks
             // does not count as empty and is kept as it is.
             d.titleCard.reset();
             d.endCard = TextCard{.title = "Later"};
         }},
        {R"({"title_card": {"title": "  "}})",
         [](RenderDocument& d) { d.titleCard = TextCard{.title = "  "}; }},
        {R"({"music": {"track": "none"}})", [](RenderDocument& d) { d.music.reset(); }},
        {R"({"music": {"volume": 0}})", [](RenderDocument& d) { d.music.reset(); }},
        {R"({"music": {"volume": 0.5}})", [](RenderDocument& d) { d.music->volume = 0.5; }},
        {R"({"audio": []})", [](RenderDocument& d) { d.audio.reset(); }},
        {R"({"audio": [{"file": "/b.m4a", "step": 1}, {"file": "/c.m4a", "start_ms": 50}]})",
         [](RenderDocument& d) {
             // Step 1 becomes index 0, and a clip placed by start_ms has no step. Unlike captions,
             // the list given replaces the saved clips.
             d.audio = std::vector{AudioClip{.file = "/b.m4a", .step = 0},
                                   AudioClip{.file = "/c.m4a", .startMs = 50}};
         }},
    };
    for (const Case& c : cases) {
        // Every case starts from the full document and `expect` alters just the named fields, so a
        // key that disturbed some other field would fail the comparison.
        RenderDocument expected = base;
        c.expect(expected);
        EXPECT_EQ(applied(base, c.arguments), expected) << c.arguments;
    }
}

}  // namespace
}  // namespace clipmoor
