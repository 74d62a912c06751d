// Our flow YAML against another YAML 1.1 implementation: python3's yaml module reads what we write
// as the same data, and we read what it writes. Catches quoting that lets a text resolve to a number,
// a boolean, null or a date, and reading that misses forms other writers use.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DocumentTestSupport.h"

// POSIX leaves the declaration of this to the program. runPython passes it on, so that python3
// inherits the environment of the test process.
extern char** environ;

namespace clipmoor {
namespace {

// An absolute path, because posix_spawn does not search PATH. The fixture checks this same path
// before a test runs.
constexpr const char* python = "/usr/bin/python3";

// Mode "load" turns YAML into JSON; the other modes turn JSON into YAML, each in another style. A
// text that lost its quotes shows up in two ways: as different JSON, or as a failed run. A bare
// 2025-01-31, for example, loads as a date object, which json.dump cannot write, so python3 exits
// non-zero.
constexpr const char* script = R"(import json, sys, yaml
mode, source, target = sys.argv[1:4]
if mode == "load":
    with open(source, encoding="utf-8") as f:
        data = yaml.safe_load(f)
    with open(target, "w", encoding="utf-8") as f:
        json.dump(data, f, sort_keys=True, ensure_ascii=False)
else:
    with open(source, encoding="utf-8") as f:
        data = json.load(f)
    with open(target, "w", encoding="utf-8") as f:
        yaml.safe_dump(data, f, allow_unicode=(mode == "dump-unicode"), default_flow_style=(mode == "dump-flow"),
                       sort_keys=False)
)";

// Runs the script without a shell; the exit status of python3.
int runPython(const std::filesystem::path& folder, const std::string& mode,
              const std::filesystem::path& source, const std::filesystem::path& target) {
    std::filesystem::path scriptFile = folder / "flowyaml.py";
    testing::writeText(scriptFile, script);
    std::vector<std::string> arguments{python, scriptFile.string(), mode, source.string(), target.string()};
    // These pointers lead into the strings of `arguments`, so that vector must not change or go
    // away before the spawn. posix_spawn wants `char*`, hence the loop over non-const strings.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The call returns its error number directly. -1 cannot be mistaken for an exit status, which
    // is 0 to 255.
    if (posix_spawn(&pid, python, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Waits for the child to end, so the target file is complete when the caller opens it.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and also counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Texts that a plain YAML 1.1 scalar would turn into something else, or that need quoting or escaping.
const std::vector<std::string> trickyTexts{"on",
                                           "Off",
                                           "yes",
                                           "NO",
                                           "y",
                                           "n",
                                           "true",
                                           "null",
                                           "~",
                                           "",
                                           "123",
                                           "0x1F",
                                           "012",
                                           "1e5",
                                           "1.5",
                                           ".inf",
                                           "-.nan",
                                           "2025-01-31",
                                           "12:30:00",
                                           "=",
                                           "<<",
                                           "a: b",
                                           "#tag",
                                           "- item",
                                           "[list]",
                                           "{map}",
                                           " lead",
                                           "trail ",
                                           "line1\nline2",
                                           "tab\there",
                                           "quote's \"both\"",
                                           "Aufgabe hinzufügen",
                                           "emoji 🎉",
                                           "bell\x07",
                                           "%directive",
                                           "@at",
                                           "`tick",
                                           "!bang",
                                           "*star",
                                           "&amp",
                                           "|pipe",
                                           ">fold",
                                           "?q",
                                           "back\\slash"};

// Sends the tricky texts through each place that holds free text: arguments, environment keys and
// values, typed texts and captions. The step with the numbers and the selector ends up as
// steps[0].
Flow trickyFlow() {
    Flow flow;
    flow.name = "yes";
    flow.title = "2025-01-31";
    flow.sourceTake = "take-20250131-101500";
    flow.target.kind = TargetKind::ios;
    flow.target.os = "26.0";
    // YAML 1.1 wants a dot and a signed exponent in a float: python3's yaml reads a bare 1e20 as
    // text, but 1.0e+20 as a number.
    flow.target.windowSize = Size{1.5, 1e20};
    flow.environment.launchArgs = trickyTexts;
    std::map<std::string, std::string> env;
    // Pairs the list with its own reverse, so each text is once a key and once a value: "on" gets
    // "back\slash", and the other way round.
    for (std::size_t i = 0; i < trickyTexts.size(); ++i)
        env[trickyTexts[i]] = trickyTexts[trickyTexts.size() - 1 - i];
    flow.environment.env = env;
    flow.environment.freshInstall = false;
    FlowStep step(FlowStep::Action::typeText, ElementSelector{"on", "null", "1.5", "~", 0, {}, {}}, "Type");
    // The constructor's caption "Type" creates the object changed here. Locale keys need quoting
    // as well: a bare `on` would become the key true.
    step.localizedCaption->translations = {{"de", "Tippen"}, {"on", "off"}};
    step.x = 0.1;
    step.y = -2.5e-7;
    step.zoom = ZoomChoice::on;
    // Written to one decimal, so 1.25 comes back as 1.3; expectedData and the reading test both
    // count on it.
    step.from = Point{1.25, 2};
    // This is -(2^53 + 1), which a double cannot hold. A detour through floating point would give
    // -9007199254740992.
    step.durationMs = -9007199254740993LL;
    for (const auto& text : trickyTexts) {
        // The text goes in twice, as the caption and as what is typed.
        FlowStep typed(FlowStep::Action::typeText, std::nullopt, text);
        typed.text = text;
        flow.steps.push_back(typed);
    }
    flow.steps.insert(flow.steps.begin(), step);
    return flow;
}

// The same flow as JSON data, built independently of our YAML layer.
JSONValue expectedData(const Flow& flow) {
    JSONValue::Array steps;
    for (const auto& step : flow.steps) {
        // Only these two fields are rebuilt by hand below; the others are expected in YAML just as
        // json::encode gives them.
        JSONValue data = json::encode(step).setting("caption", std::nullopt).setting("from", std::nullopt);
        // The rounded point is a literal, not computed from the step. Another point in trickyFlow
        // needs a new value here.
        if (step.from)
            data = data.setting("from", JSONValue::array({1.3, 2}));
        if (step.localizedCaption) {
            // A caption without translations is a plain string. With translations it is a mapping
            // from locale to text, with the main text under "default".
            if (step.localizedCaption->translations.empty()) {
                data = data.setting("caption", JSONValue(step.localizedCaption->text));
            } else {
                JSONValue::Object caption;
                for (const auto& [key, text] : step.localizedCaption->translations)
                    caption[key] = JSONValue(text);
                // Set after the loop, so the main text wins over a translation that has the key
                // "default".
                caption["default"] = JSONValue(step.localizedCaption->text);
                data = data.setting("caption", JSONValue(caption));
            }
        }
        steps.push_back(data);
    }
    // Name, title and source take are dereferenced unchecked, so the flow passed in must have all
    // three.
    return JSONValue::object({{"version", 1},
                              {"name", *flow.name},
                              {"title", *flow.title},
                              {"source_take", *flow.sourceTake},
                              {"target", json::encode(flow.target)},
                              {"environment", json::encode(flow.environment)},
                              {"steps", JSONValue(steps)}});
}

// A skip in SetUp keeps the test body from running. It looks only for the interpreter: without the
// yaml module the script exits non-zero and the test fails.
class FlowPythonYAML : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(python))
            GTEST_SKIP() << "python3 is not installed";
    }
    testing::TemporaryFolder folder;
};

TEST_F(FlowPythonYAML, PythonReadsOurFlowAsTheSameData) {
    Flow flow = trickyFlow();
    std::filesystem::path yamlFile = folder.path() / "flow.yaml";
    std::filesystem::path jsonFile = folder.path() / "flow.json";
    DocumentCoding::writeFlow(flow, yamlFile);
    ASSERT_EQ(runPython(folder.path(), "load", yamlFile, jsonFile), 0) << readFileContents(yamlFile);
    JSONValue read = JSONValue::parse(readFileContents(jsonFile));
    JSONValue expected = expectedData(flow);
    const auto& readSteps = *read.get("steps")->asArray();
    const auto& expectedSteps = *expected.get("steps")->asArray();
    // Must stop the test on a mismatch, since the loop uses one index for both arrays.
    ASSERT_EQ(readSteps.size(), expectedSteps.size());
    for (std::size_t i = 0; i < readSteps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readSteps[i], expectedSteps[i]) << readSteps[i].encode() << "\n"
                                                  << expectedSteps[i].encode();
    }
    // Compares the rest of the flow without the steps, which keeps the failure text short.
    EXPECT_EQ(read.setting("steps", std::nullopt), expected.setting("steps", std::nullopt))
        << read.setting("steps", std::nullopt).encode();
}

TEST_F(FlowPythonYAML, WeReadFlowsThatPythonWrites) {
    Flow flow = trickyFlow();
    std::filesystem::path jsonFile = folder.path() / "flow.json";
    testing::writeText(jsonFile, expectedData(flow).encode());
    // The JSON handed to python3 already holds the rounded point, so the flow read back differs
    // from the original there and nowhere else.
    Flow expected = flow;
    expected.steps[0].from = Point{1.3, 2};
    // Plain "dump" escapes non-ASCII characters, such as ü as \xFC in double quotes;
    // "dump-unicode" leaves them as they are; "dump-flow" writes brackets and braces instead of
    // indented blocks.
    for (const char* mode : {"dump", "dump-unicode", "dump-flow"}) {
        SCOPED_TRACE(mode);
        std::filesystem::path yamlFile = folder.path() / (std::string(mode) + ".yaml");
        ASSERT_EQ(runPython(folder.path(), mode, jsonFile, yamlFile), 0);
        Flow read = DocumentCoding::readFlow(yamlFile);
        EXPECT_EQ(read, expected) << readFileContents(yamlFile);
    }
}

}  // namespace
}  // namespace clipmoor
