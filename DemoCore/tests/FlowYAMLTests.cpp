/*
 * Pins down the YAML form of flows in both directions: what flowYAML writes, down to key order,
 * rounding and quoting, and what the reader accepts or refuses. Refusals differ by cause:
 * YAMLError for broken syntax or an exceeded limit, ToolError for an unusable version,
 * DecodingError for data of the wrong shape. The tests on text go through readYAML, or call
 * yaml::parse where only the parser matters. The last two tests use real files, where readTakeFlow
 * turns the various failures into a single "document_damaged" error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/FlowYAML.h"
#include "DemoCore/errors/ToolError.h"
#include "DocumentTestSupport.h"

namespace clipmoor {
namespace {

// Decodes with the built-in migration table and lets exceptions through, so tests can check their
// types.
Flow readYAML(const std::string& text) {
    return DocumentCoding::decodeFlow(text, DocumentCoding::flowMigrations());
}

// Gives code and hint as one string to compare. An empty result means the text was read; an
// exception that is no ToolError goes on to the test.
std::string flowRefusal(const std::string& text) {
    try {
        readYAML(text);
    } catch (const ToolError& error) {
        return error.code + ": " + error.hint;
    }
    return "";
}

FlowStep markStep(std::string caption) {
    return FlowStep(FlowStep::Action::mark, std::nullopt, std::move(caption));
}

// Compares the whole text, so a new key or another order shows at once. Unset fields leave no
// line, but the empty environment is still written as {}, because a flow without that key is
// refused on reading.
TEST(FlowYAML, MinimalFlowIsWrittenInFieldOrder) {
    Flow flow;
    flow.target.kind = TargetKind::macos;
    flow.target.menuBarLabel = "Clock";
    flow.steps = {markStep("Hello")};
    EXPECT_EQ(DocumentCoding::flowYAML(flow),
              "version: 1\n"
              "target:\n"
              "  kind: macos\n"
              "  menu_bar_item: Clock\n"
              "environment: {}\n"
              "steps:\n"
              "- action: mark\n"
              "  caption: Hello\n");
    Flow read = readYAML(DocumentCoding::flowYAML(flow));
    EXPECT_EQ(read, flow);
    EXPECT_EQ(read.environment, FlowEnvironment{});
}

// Catches geometry written unrounded (or x/y rounded), keys out of order, and a full round trip.
TEST(FlowYAML, EveryStepFieldRoundTripsAndGeometryIsRounded) {
    Flow flow;
    flow.name = "add-task";
    flow.title = "Adds a task";
    flow.sourceTake = "take-20250131-101500";
    // Filled by position, so a field added in the middle of the struct shifts the values after it.
    flow.target = FlowTarget{TargetKind::ios, "App.xcodeproj", "App",  "Debug",       "com.example.app",
                             "/tmp/App.app",  "iPhone 17 Pro", "26.0", Size{1.25, 2}, true,
                             "Item"};
    // "on", "ON" and "yes" are booleans in YAML 1.1 and an empty value is null, so these come back
    // as text only if they were quoted.
    flow.environment = FlowEnvironment{"9:41",
                                       "dark",
                                       "de_DE",
                                       std::vector<std::string>{"-a", "on"},
                                       std::map<std::string, std::string>{{"ON", "yes"}, {"B", ""}},
                                       true};
    // The step takes over the first five parts of the selector. The last two, 3 and "s1", are
    // dropped, so they are not expected back.
    FlowStep step(FlowStep::Action::swipe, ElementSelector{"list", "Tasks", "v", "Table", 1, 3, "s1"},
                  "Swipe");
    step.x = 10.25;
    step.y = -3;
    step.text = "null";
    // A second selector besides the step's own. The constructor leaves it empty, so it is set
    // here.
    step.target = ElementSelector{std::nullopt, "Field",      std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt};
    step.submit = true;
    step.mask = false;
    step.direction = "up";
    step.from = Point{1.25, 2.04};
    step.to = Point{3, 4};
    step.durationMs = 300;
    step.amount = 0.5;
    step.key = "cmd+s";
    step.gone = true;
    step.timeoutMs = 5000;
    step.stableMs = 400;
    step.rect = Rect{0.04, 1, 2, 3};
    step.emphasis = "strong";
    step.zoom = ZoomChoice::automatic;
    step.localizedCaption->translations = {{"de", "Wischen"}};
    // The second step has neither selector nor caption, which checks that absent fields stay
    // absent after reading.
    flow.steps = {step, FlowStep(FlowStep::Action::typeText, std::nullopt, std::nullopt)};

    std::string text = DocumentCoding::flowYAML(flow);
    // Points are rounded to tenths, with 1.25 going up to 1.3. 2.04 becomes 2 and is written
    // without a decimal point.
    EXPECT_NE(text.find("  from:\n  - 1.3\n  - 2\n"), std::string::npos) << text;
    // x and y keep their exact value; rounding to tenths would have changed 10.25.
    EXPECT_NE(text.find("  x: 10.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  rect:\n  - 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  zoom: auto\n"), std::string::npos) << text;
    // Without the quotes this text would be read back as null.
    EXPECT_NE(text.find("  text: 'null'\n"), std::string::npos) << text;
    // The window size is a pair of numbers too, but it is not rounded: 1.25 stays.
    EXPECT_NE(text.find("window_size:\n  - 1.25\n  - 2\n"), std::string::npos) << text;
    EXPECT_LT(text.find("action: swipe"), text.find("  id: list"));
    EXPECT_LT(text.find("  emphasis:"), text.find("  caption:"));

    Flow read = readYAML(text);
    // Only the rounded geometry may differ from what was written: 1.25 to 1.3, 2.04 to 2 and 0.04
    // to 0.
    Flow expected = flow;
    expected.steps[0].from = Point{1.3, 2};
    expected.steps[0].rect = Rect{0, 1, 2, 3};
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(read.steps[0].target->index) << "the step keeps no screen index";
}

TEST(FlowYAML, StepConstructionAndAccessors) {
    FlowStep step(FlowStep::Action::tap, ElementSelector{"i", "l", "v", "r", 2, 4, "s7"}, std::nullopt);
    // The constructor spreads the selector over the step's own fields and selector() puts it
    // together again, without the last two parts.
    EXPECT_EQ(step.selector(), (ElementSelector{"i", "l", "v", "r", 2, std::nullopt, std::nullopt}));
    EXPECT_FALSE(step.target);
    EXPECT_FALSE(step.localizedCaption);
    step.x = 3;
    EXPECT_FALSE(step.point()) << "x alone is no point";
    step.y = 4;
    EXPECT_EQ(step.point(), (Point{3, 4}));

    step.setCaption("Add a task");
    step.localizedCaption->translations = {{"de", "Aufgabe hinzufügen"}};
    step.setCaption("Add one");
    EXPECT_EQ(step.captionFor("de"), "Aufgabe hinzufügen") << "a new text keeps the translations";
    // Clearing the caption also drops its translations, so the text set next starts with none.
    // Replacing one text by another, as above, keeps them.
    step.setCaption(std::nullopt);
    EXPECT_FALSE(step.localizedCaption);
    step.setCaption("Again");
    EXPECT_TRUE(step.localizedCaption->translations.empty());
}

// Case does not count, and an underscore equals a hyphen. If the full locale has no entry, the
// language alone is tried, so de-AT finds de; after that the main text is used.
TEST(FlowYAML, CaptionLookupNormalisesLocaleKeys) {
    LocalizedCaption caption{"Add", {{"de", "Hinzufügen"}, {"pt-BR", "Adicionar"}}};
    EXPECT_EQ(caption.textFor("pt_BR"), "Adicionar");
    EXPECT_EQ(caption.textFor("PT-br"), "Adicionar");
    EXPECT_EQ(caption.textFor("de-AT"), "Hinzufügen");
    // Empty parts between separators are skipped: this is read as de and AT, and falls back to de.
    EXPECT_EQ(caption.textFor("__de__AT"), "Hinzufügen");
    EXPECT_EQ(caption.textFor("fr"), "Add");
    EXPECT_EQ(caption.textFor(std::nullopt), "Add");
    EXPECT_EQ((LocalizedCaption{"Only", {}}).textFor("de"), "Only");
}

// Catches the wrong default text picked from a caption mapping, and an empty mapping accepted.
TEST(FlowYAML, CaptionMappingsOnReading) {
    // Ends right after the caption key, so each case adds only the value under test.
    std::string head =
        "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps:\n- action: mark\n  caption: ";
    // The default entry becomes the main text and does not stay among the translations.
    LocalizedCaption withDefault = *readYAML(head + "{default: Add, de: Neu}").steps[0].localizedCaption;
    EXPECT_EQ(withDefault, (LocalizedCaption{"Add", {{"de", "Neu"}}}));
    // Without a default entry the English text becomes the main text, and en also stays a
    // translation.
    LocalizedCaption english = *readYAML(head + "{de: Neu, en: Add}").steps[0].localizedCaption;
    EXPECT_EQ(english, (LocalizedCaption{"Add", {{"de", "Neu"}, {"en", "Add"}}}));
    // Writing adds the chosen text as an explicit default, so the next reading need not choose
    // again.
    Flow rewritten = readYAML(head + "{de: Neu, en: Add}");
    EXPECT_NE(DocumentCoding::flowYAML(rewritten).find("default: Add"), std::string::npos);
    // With neither default nor en, the text comes from de, which sorts before fr although fr is
    // written first.
    EXPECT_EQ(readYAML(head + "{fr: Ajouter, de: Neu}").steps[0].localizedCaption->text, "Neu");
    // A number is taken as the text it was written as.
    EXPECT_EQ(readYAML(head + "42").steps[0].caption(), "42");
    try {
        readYAML(head + "{}");
        FAIL() << "an empty caption mapping must not read";
    } catch (const yaml::DecodingError& error) {
        EXPECT_NE(std::string(error.what()).find("caption map is empty"), std::string::npos);
    }
    EXPECT_THROW(readYAML(head + "[a]"), yaml::DecodingError);
}

// The version is 1 in each case, so the version check passes and the decoder itself must refuse.
// The cases cover missing keys, unknown names, a fractional nth, a point with one coordinate and a
// gone that is no boolean. An `environment:` with nothing after it is null, which is not the same
// as {}.
TEST(FlowYAML, StructuralFailures) {
    for (const char* bad :
         {"version: 1\nenvironment: {}\nsteps: []\n", "version: 1\ntarget: {kind: ios}\nsteps: []\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\n",
          "version: 1\ntarget: {kind: ios}\nenvironment:\nsteps: []\n",
          "version: 1\ntarget: {}\nenvironment: {}\nsteps: []\n",
          "version: 1\ntarget: {kind: android}\nenvironment: {}\nsteps: []\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps: [{caption: x}]\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps: [{action: hover}]\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps: [{action: tap, zoom: maybe}]\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps: [{action: tap, nth: 1.5}]\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps: [{action: tap, from: [1]}]\n",
          "version: 1\ntarget: {kind: ios}\nenvironment: {}\nsteps: [{action: tap, gone: maybe}]\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(readYAML(bad), yaml::DecodingError);
    }
    // These fail in the parser, before any field is looked at: an unclosed list, then a second
    // document in the same text.
    EXPECT_THROW(readYAML("version: 1\nsteps: [unclosed\n"), yaml::YAMLError);
    EXPECT_THROW(readYAML("version: 1\n---\nversion: 1\n"), yaml::YAMLError);
}

// The version is checked before the shape: the first text also lacks environment and steps, yet
// only the version is reported. A version must be an unquoted whole number in a mapping, so 'one',
// '1' in quotes and a list at the top all count as missing.
TEST(FlowYAML, VersionRefusals) {
    const std::string missing = "bad_request: Not a Clipmoor flow: missing `version`.";
    EXPECT_EQ(flowRefusal("target: {kind: ios}\n"), missing);
    EXPECT_EQ(flowRefusal(""), missing);
    EXPECT_EQ(flowRefusal("# only a comment\n"), missing);
    EXPECT_EQ(flowRefusal("version: one\n"), missing);
    EXPECT_EQ(flowRefusal("version: '1'\n"), missing);
    EXPECT_EQ(flowRefusal("- version: 1\n"), missing);
    EXPECT_EQ(
        flowRefusal("version: 2\n"),
        "unsupported_version: Flow version 2 is newer than this Clipmoor (reads up to 1); update Clipmoor.");
    // An older version needs a migration step that starts from it. The built-in table has none for
    // 0, so it is refused, not read as if it were version 1.
    EXPECT_EQ(flowRefusal("version: 0\n"), "unsupported_version: No migration from flow version 0.");
    EXPECT_EQ(flowRefusal("version: -5\n"), "unsupported_version: No migration from flow version -5.");
}

TEST(FlowYAML, MigrationStepsRunBelowVersionOne) {
    // The key is the version a step starts from. The step gets the parsed tree and returns a new
    // one, before the tree is decoded into a Flow. A table made here keeps the test independent of
    // the built-in one.
    DocumentCoding::FlowMigrationTable table{{0, [](const yaml::Node& node) {
                                                  yaml::Node out = yaml::Node::mapping();
                                                  for (const auto& entry : node.entries()) {
                                                      if (entry.key.scalarText() == "old_target") {
                                                          out.append("target", entry.value);
                                                      } else {
                                                          // Passes the other entries on in their order,
                                                          // `version: 0` among them.
                                                          out.append(entry.key, entry.value);
                                                      }
                                                  }
                                                  return out;
                                              }}};
    Flow read = DocumentCoding::decodeFlow(
        "version: 0\nold_target: {kind: ios}\nenvironment: {}\nsteps: []\n", table);
    // The step left the version entry at 0, so the 1 does not come from the step.
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.target.kind, TargetKind::ios);
}

// Flows come from outside: caps keep a hostile file from taking the process's memory or time.
TEST(FlowYAML, HostileInputIsCapped) {
    // Balanced nesting, so that only the depth cap can refuse it (an unclosed one is a syntax error
    // whatever the cap): 64 levels are read, 65 are not.
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_NO_THROW(yaml::parse(nested(64)));
    try {
        yaml::parse(nested(65));
        ADD_FAILURE() << "65 levels were read";
    } catch (const yaml::YAMLError& error) {
        EXPECT_STREQ(error.what(), "The YAML text is nested deeper than 64 levels.");
    }
    // Each further line lists the one before it ten times. Ten letters from a to j make 10^10
    // scalars once expanded, out of less than a kilobyte of text, so the parser has to stop during
    // expansion.
    std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char name = 'b'; name <= 'j'; ++name) {
        std::string previous(1, static_cast<char>(name - 1));
        laughs += std::string(1, name) + ": &" + name + " [*" + previous + ", *" + previous + ", *" +
                  previous + ", *" + previous + ", *" + previous + ", *" + previous + ", *" + previous +
                  ", *" + previous + ", *" + previous + ", *" + previous + "]\n";
    }
    EXPECT_THROW(yaml::parse(laughs), yaml::YAMLError);
    // Blanks alone are no syntax error, so only the size, 5 MiB, can be the reason for the
    // refusal.
    EXPECT_THROW(yaml::parse(std::string(5 * 1024 * 1024, ' ')), yaml::YAMLError);
    // An alias needs an anchor of that name earlier in the text.
    EXPECT_THROW(yaml::parse("a: *nowhere\n"), yaml::YAMLError);
    EXPECT_THROW(yaml::parse("a: &x [*x]\n"), yaml::YAMLError) << "an alias inside its own anchor";
}

TEST(FlowYAML, AliasesExpandToCopies) {
    // The second step consists of the alias alone and must decode like the first. The anchor on
    // the target has no alias, which must not disturb reading.
    Flow read = readYAML(
        "version: 1\ntarget: &t {kind: ios, device: iPhone}\nenvironment: {}\nsteps:\n- &s {action: tap, "
        "label: A}\n- *s\n");
    ASSERT_EQ(read.steps.size(), 2u);
    EXPECT_EQ(read.steps[1].label, "A");
}

TEST(FlowYAML, ScalarResolution) {
    // A copy: the parsed tree is gone after the call.
    auto scalar = [](const char* text) {
        // The value stands under a key, as it would in a flow; for an empty text nothing follows
        // the colon, which gives null.
        return std::optional<yaml::Node>(*yaml::parse(std::string("v: ") + text)->get("v"));
    };
    EXPECT_TRUE(scalar("")->isNull());
    EXPECT_TRUE(scalar("~")->isNull());
    EXPECT_FALSE(scalar("'~'")->isNull());
    EXPECT_EQ(scalar("0x1F")->intValue(), 31);
    EXPECT_EQ(scalar("+7")->intValue(), 7);
    EXPECT_FALSE(scalar("012")->intValue()) << "YAML 1.1 octal is not misread as decimal";
    // This is 2^63, one more than a signed 64-bit integer holds. It gives no value instead of
    // wrapping to a negative one.
    EXPECT_FALSE(scalar("9223372036854775808")->intValue());
    EXPECT_EQ(scalar("1.0e+20")->numberValue(), 1e20);
    EXPECT_EQ(scalar("-.5")->numberValue(), -0.5);
    // YAML 1.1 has infinity as a float, but the reader gives no number for it.
    EXPECT_FALSE(scalar(".inf")->numberValue());
    EXPECT_FALSE(scalar("'1'")->numberValue());
    // Compared with false on purpose: EXPECT_FALSE would also pass if there were no boolean at
    // all. The next check wants just that, because the !!str tag makes yes a text.
    EXPECT_EQ(scalar("Off")->boolValue(), false);
    EXPECT_FALSE(scalar("!!str yes")->boolValue());
    // The dot and the signed exponent make this a float for YAML 1.1 readers too.
    EXPECT_EQ(yaml::numberText(1e20), "1.0e+20");
    EXPECT_EQ(yaml::numberText(2.5), "2.5");
    // The sign of a negative zero is dropped.
    EXPECT_EQ(yaml::numberText(-0.0), "0");
}

TEST(FlowYAML, FilesAreWrittenAtomicallyAndMustBeUTF8) {
    testing::TemporaryFolder folder;
    // The flows folder does not exist yet, so writing has to create it.
    std::filesystem::path file = folder.path() / "flows" / "demo.yaml";
    Flow flow;
    flow.steps = {markStep("Hi")};
    DocumentCoding::writeFlow(flow, file);
    EXPECT_EQ(DocumentCoding::readFlow(file), flow);
    // The byte 0xFF occurs nowhere in UTF-8. readFlow reports it as a file system error, while
    // readTakeFlow, tested below, gives a ToolError.
    testing::writeText(file, "version: 1\ntitle: \"\xff\"\n");
    EXPECT_THROW(DocumentCoding::readFlow(file), std::filesystem::filesystem_error);
}

// Catches a filmed take's flow that is gone or unreadable reported as the app's own fault ("internal",
// the file system's or the YAML reader's words) or as a missing take, instead of a damaged document
// naming the file.
TEST(FlowYAML, ATakesFlowThatDoesNotReadIsDamaged) {
    testing::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "take-1" / "flow.yaml";
    Flow flow;
    flow.steps = {markStep("Hi")};
    // Shows first that the intact file reads, so the failures below come from what each case
    // changes. It also creates the take's folder for the later writes.
    DocumentCoding::writeFlow(flow, file);
    EXPECT_EQ(DocumentCoding::readTakeFlow(file), flow);
    // An empty reason means that only the start of the hint is compared, because the rest is the
    // parser's or decoder's own wording.
    const struct {
        const char* name;
        std::optional<std::string> text;  // none: the file is removed
        std::string reason;
    } cases[] = {
        {"missing", std::nullopt, "the file is missing"},
        {"not UTF-8", "version: 1\ntitle: \"\xff\"\n", "it is not UTF-8 text"},
        {"not YAML", "version: 1\nsteps: [\n", ""},
        {"no version", "steps: []\n", "Not a Clipmoor flow: missing `version`."},
        {"a step of the wrong shape", "version: 1\nsteps: 5\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file. Where there is none to delete, remove returns false and
        // does not throw.
        std::filesystem::remove(file);
        if (c.text)
            testing::writeText(file, *c.text);
        try {
            DocumentCoding::readTakeFlow(file);
            ADD_FAILURE() << "read";
        } catch (const ToolError& error) {
            // The code is the same for each cause, even for the missing version, which is
            // "bad_request" when the text is decoded directly.
            EXPECT_EQ(error.code, "document_damaged");
            EXPECT_TRUE(error.hint.starts_with(file.string() + " is damaged: ")) << error.hint;
            if (!c.reason.empty()) {
                EXPECT_EQ(error.hint, file.string() + " is damaged: " + c.reason + ".");
            }
            // Stops here if there are no details, since the next line dereferences them. The path
            // is expected there as a value of its own, besides being part of the hint.
            ASSERT_TRUE(error.details);
            EXPECT_EQ(*error.details->get("file"), JSONValue(file.string()));
        }
    }
}

}  // namespace
}  // namespace clipmoor
