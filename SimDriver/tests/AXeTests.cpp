// Finding and checking AXe, and its commands, against the fake axe.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <fstream>

#include "FakeTools.h"
#include "SimDriver/AXe.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::FakeTools;
using testing::ManualClock;
using testing::RecordingRunner;
using testing::TemporaryFolder;

// Runs the work and returns a copy of the ToolError it throws; other exceptions pass through to
// the test framework. When nothing is thrown the failure is recorded without stopping the test,
// and the empty error lets the caller's comparisons go on.
ToolError errorOfAXe(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// file is made executable and run. An existing file at the path is overwritten, which lets a test
// swap the tool's behaviour halfway.
void writeExecutable(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// Gives each test its own app bundle path and defaults file in a temporary folder. Nothing is
// created at the helper's path, so a test starts without a built-in copy until it writes or links
// one. The source holds a pointer to the fixture's defaults, so later changes to them are seen
// through it.
class AXeLocation : public ::testing::Test {
  protected:
    AXeLocation() : folder("simdriver-axe"), defaults(folder / "defaults.json") {}
    fs::path bundle() const { return folder / "Clipmoor.app"; }
    fs::path helper() const { return bundle() / "Contents/Helpers/axe"; }
    AXeSource source() const { return AXeSource{&defaults, bundle(), "app.clipmoor.Clipmoor"}; }

    // Must stay declared before defaults: members are initialised in declaration order, and the
    // defaults file lies inside this folder.
    TemporaryFolder folder;
    UserDefaults defaults;
};

TEST_F(AXeLocation, TheOverrideWinsAndNeverFallsBack) {
    writeExecutable(helper(), "#!/bin/sh\n");
    EXPECT_EQ(AXe::resolveExecutable(defaults, bundle()), helper().string());
    defaults.set("AXePath", JSONValue(""));
    EXPECT_EQ(AXe::resolveExecutable(defaults, bundle()), helper().string());  // empty counts as unset

    writeExecutable(folder / "custom-axe", "#!/bin/sh\n");
    defaults.set("AXePath", JSONValue((folder / "custom-axe").string()));
    EXPECT_EQ(AXe::resolveExecutable(defaults, bundle()), (folder / "custom-axe").string());

    std::ofstream(folder / "not-executable") << "x";
    // Covers a missing path, a file without the executable bit and a folder. The built-in helper
    // written above is still in place, so nullopt here proves that a wrong override does not fall
    // back to it.
    for (fs::path wrong : {folder / "missing", folder / "not-executable", folder.path()}) {
        defaults.set("AXePath", JSONValue(wrong.string()));
        EXPECT_EQ(AXe::resolveExecutable(defaults, bundle()), std::nullopt);
        ToolError error = errorOfAXe([&] { AXe::bind("U", source(), SimContext::system()); });
        EXPECT_EQ(error.code, "axe_missing");
        EXPECT_EQ(error.hint, "The AXePath override (" + wrong.string() + ") is not an executable file.");
        EXPECT_EQ(error.details, JSONValue::object({{"axe_path", wrong.string()}}));
        // The first fix removes the override, which makes the built-in copy count again.
        EXPECT_EQ((*error.fix)[0].command, "defaults delete app.clipmoor.Clipmoor AXePath");
        EXPECT_EQ((*error.fix)[1].tool, "doctor");
        EXPECT_EQ(error.retryable, true);
    }
}

TEST_F(AXeLocation, AMissingBuiltInCopyIsADamagedInstall) {
    ToolError error = AXe::missingError(defaults, "app.clipmoor.Clipmoor");
    EXPECT_EQ(
        error.hint,
        "Clipmoor's built-in AXe (Contents/Helpers/axe) is missing from the app: the install is damaged.");
    // Without an override there is nothing the user could unset, so the error carries only its
    // hint.
    EXPECT_FALSE(error.details || error.fix || error.retryable);
    // The fake tool chain counts as Xcode. Without one the row below would be skip, not fail, as
    // the next test shows.
    FakeTools fake(JSONValue::object({}));
    DoctorCheck row = AXe::healthCheck(source(), fake.context());
    EXPECT_EQ(row.id, "axe");
    EXPECT_EQ(row.title, "AXe (iOS automation)");
    EXPECT_EQ(row.status, DoctorCheck::Status::fail);
    EXPECT_EQ(row.detail, error.hint);
}

TEST_F(AXeLocation, WithoutXcodeAMissingHelperIsNoDamage) {
    SimContext context = SimContext::system();
    // Pointing the tools at a folder that does not exist stands for a machine without Xcode; the
    // helper is missing here as well, and the Xcode answer has to win.
    context.tools = SimTools::in(folder / "no-such-folder");
    const DoctorCheck row = AXe::healthCheck(source(), context);
    EXPECT_EQ(row.status, DoctorCheck::Status::skip);
    EXPECT_EQ(row.detail, noXcodeText);
    EXPECT_EQ(row.detail.find("damaged"), std::string::npos);

    const std::optional<ToolError> missing = xcodeMissing(context.tools);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, "xcode_missing");
    EXPECT_NE(missing->hint.find("needs Xcode"), std::string::npos);
    EXPECT_NE(missing->hint.find("only on a Mac"), std::string::npos);
    EXPECT_EQ(missing->fix->back().tool, "list_targets");
    // A stand-in tool chain on PATH counts as Xcode.
    FakeTools fake(JSONValue::object({}));
    EXPECT_FALSE(xcodeMissing(fake.context().tools));
}

TEST_F(AXeLocation, TheHealthCheckRunsVersionOnce) {
    FakeTools fake(JSONValue::parse(R"({"axe_version": "  AXe 1.1.1\n"})"));
    fs::create_directories(helper().parent_path());
    fs::create_symlink(fake.axePath(), helper());
    auto runner = std::make_shared<RecordingRunner>();
    DoctorCheck row = AXe::healthCheck(source(), fake.context(runner));
    EXPECT_EQ(row.status, DoctorCheck::Status::ok);
    // The version output is trimmed before use: two leading spaces and the line end are gone from
    // the detail.
    EXPECT_EQ(row.detail, "AXe 1.1.1 at " + helper().string() + ".");
    EXPECT_EQ(fake.commands("axe"), (std::vector<std::string>{"--version"}));
    // The recorder keeps the nominal time-out, before any scaling or cap.
    EXPECT_EQ(runner->calls()[0].timeout, 15);

    // Empty output with a successful exit is still ok; the detail then falls back to the bare name
    // AXe.
    fake.setScenario(JSONValue::parse(R"({"axe_version": ""})"));
    EXPECT_EQ(AXe::healthCheck(source(), fake.context()).detail, "AXe at " + helper().string() + ".");
}

// Marks a file the Linux way: attributes set by ordinary users need the user. prefix there. The
// length leaves out the terminating null byte, so the stored value is the text alone. False means
// the attribute could not be set, for example on a file system without user attributes.
bool setQuarantine(const fs::path& path) {
    const char value[] = "0081;00000000;Safari;";
    return ::setxattr(path.c_str(), "user.com.apple.quarantine", value, sizeof value - 1, 0) == 0;
}

// The same failing script is judged twice, first without the attribute and then with it, so the
// changed error code can only come from the attribute.
TEST_F(AXeLocation, ATreatedToolThatDoesNotStartIsQuarantinedOrBroken) {
    writeExecutable(helper(), "#!/bin/sh\necho 'killed: 9' >&2\nexit 137\n");
    DoctorCheck broken = AXe::healthCheck(source(), SimContext::system());
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(broken.error->code, "axe_broken");
    EXPECT_EQ(broken.detail,
              helper().string() + " does not start (code signature, architecture or a damaged copy).");
    EXPECT_EQ((*broken.error->fix)[0].command, "codesign --verify --verbose '" + helper().string() + "'");
    EXPECT_EQ((*broken.error->fix)[2].command, "brew reinstall --cask quillfeld/tap/clipmoor");
    EXPECT_FALSE(AXe::isQuarantined(helper().string()));

    // Skipping only at this point keeps the checks of the broken tool above running on every file
    // system.
    if (!setQuarantine(helper()))
        GTEST_SKIP() << "this file system keeps no user attributes";
    // Read through a link, as the tool may be one.
    fs::create_symlink(helper(), folder / "axe-link");
    EXPECT_TRUE(AXe::isQuarantined((folder / "axe-link").string()));
    DoctorCheck quarantined = AXe::healthCheck(source(), SimContext::system());
    EXPECT_EQ(quarantined.error->code, "axe_quarantined");
    EXPECT_EQ(quarantined.detail,
              helper().string() + " carries the com.apple.quarantine flag and macOS blocks it.");
    EXPECT_EQ(quarantined.error->details, JSONValue::object({{"axe_path", helper().string()}}));
    EXPECT_EQ((*quarantined.error->fix)[0].command,
              "xattr -d com.apple.quarantine '" + helper().string() + "'");

    // The flag only matters when the tool does not start.
    writeExecutable(helper(), "#!/bin/sh\necho AXe 2\n");
    // Set again after the rewrite, so that the ok below is surely reached with the flag present.
    ASSERT_TRUE(setQuarantine(helper()));
    EXPECT_EQ(AXe::healthCheck(source(), SimContext::system()).status, DoctorCheck::Status::ok);
}

TEST_F(AXeLocation, AHangingVersionIsJudgedByTheAttribute) {
    FakeTools fake(JSONValue::parse(R"({"faults": [{"match": ["axe", "--version"], "hang": true}]})"));
    defaults.set("AXePath", JSONValue(fake.axePath()));
    // The cap cuts the real wait to one second, min(15 * 1, 1.0), while the fake hangs. The tool
    // carries no quarantine attribute, so the time-out is reported as broken.
    DoctorCheck row = AXe::healthCheck(source(), fake.context(std::make_shared<RecordingRunner>(1, 1.0)));
    EXPECT_EQ(row.error->code, "axe_broken");
    // The tool came from the AXePath override, so removing the override is among the fixes, where
    // the built-in copy's list had a reinstall.
    EXPECT_EQ((*row.error->fix)[1].command, "defaults delete app.clipmoor.Clipmoor AXePath");
}

TEST_F(AXeLocation, TheBundledVersionIsReadFromTheInfoPlist) {
    fs::create_directories(bundle() / "Contents");
    std::ofstream(bundle() / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist "
           "version=\"1.0\"><dict><key>CMAXeVersion</key><string>1.1.1</string></dict></plist>";
    EXPECT_EQ(AXe::helperVersion(bundle()), "1.1.1");
    // Opening the stream truncates the first plist. A number under the same key is not turned into
    // text: only a string counts as a version.
    std::ofstream(bundle() / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist "
           "version=\"1.0\"><dict><key>CMAXeVersion</key><real>1.1</real></dict></plist>";
    EXPECT_EQ(AXe::helperVersion(bundle()), std::nullopt);
    EXPECT_EQ(AXe::helperVersion(folder / "None.app"), std::nullopt);
}

// The fault applies to the first two runs, so the third of three allowed attempts succeeds. That
// makes two sleeps, one after each failure, and the manual clock lets them pass without real
// waiting.
TEST(AXeSnapshot, ReadsTheTreeAndRetriesFailedAttempts) {
    FakeTools fake(JSONValue::parse(R"({
      "describe_ui": [{"type": "Application", "AXLabel": "Demo", "frame": {"x": 0, "y": 0, "width": 402, "height": 874},
                       "role": "AXApplication", "children": [{"type": "Button", "AXLabel": "Go", "AXUniqueId": ""}]}],
      "faults": [{"match": ["axe", "describe-ui"], "exit": 1, "stderr": "  accessibility not ready\n", "times": 2}]})"));
    auto clock = std::make_shared<ManualClock>();
    auto runner = std::make_shared<RecordingRunner>();
    AXe axe(fake.axePath(), "U-1", fake.context(runner, clock));
    auto nodes = axe.describeUI(3);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].label, "Demo");
    EXPECT_EQ(nodes[0].frame, Rect(0, 0, 402, 874));
    ASSERT_EQ(nodes[0].children.size(), 1u);
    // The empty AXUniqueId counts as absent, as an empty label does.
    EXPECT_EQ(nodes[0].children[0].identifier, std::nullopt);
    EXPECT_EQ(clock->sleeps(), 2);
    EXPECT_EQ(fake.commands("axe"), std::vector<std::string>(3, "describe-ui --udid U-1"));
    EXPECT_EQ(runner->calls()[0].timeout, 60);
}

TEST(AXeSnapshot, TheLastFailureIsReported) {
    const std::string longReason(400, 'r');
    FakeTools fake(JSONValue::object(
        {{"faults", JSONValue::array({JSONValue::object({{"match", JSONValue::array({"axe", "describe-ui"})},
                                                         {"exit", 1},
                                                         {"stderr", "x" + longReason + "\n"}})})}}));
    auto clock = std::make_shared<ManualClock>();
    AXe axe(fake.axePath(), "U-1", fake.context(std::make_shared<RecordingRunner>(), clock));
    // The error output is 401 characters, an x and 400 times r, plus a line end. The hint keeps
    // the last 300 after trimming, which are all r; had the start been kept, the x would show.
    EXPECT_EQ(errorOfAXe([&] { axe.describeUI(1); }).hint,
              "Accessibility snapshot failed 1x: " + longReason.substr(100));
    // No sleep follows the last attempt, so a single attempt never sleeps.
    EXPECT_EQ(clock->sleeps(), 0);
    // Zero attempts run nothing and still throw, with an empty reason, rather than returning an
    // empty tree.
    EXPECT_EQ(errorOfAXe([&] { axe.describeUI(0); }).hint, "Accessibility snapshot failed 0x: ");

    // An answer that is an object instead of an array counts as a failed attempt, and with no
    // error output to quote the reason stays empty.
    fake.setScenario(JSONValue::parse(R"({"describe_ui": {"text": "{\"not\": \"an array\"}"}})"));
    ToolError unreadable = errorOfAXe([&] { axe.describeUI(2); });
    EXPECT_EQ(unreadable.code, "driver");
    EXPECT_EQ(unreadable.hint, "Accessibility snapshot failed 2x: ");
}

TEST(AXeSnapshot, HangsAreNotRetried) {
    FakeTools fake(JSONValue::parse(R"({"faults": [{"match": ["axe", "describe-ui"], "hang": true}]})"));
    // Caps the real time-out at one second, so the hang ends quickly whatever the nominal limit
    // is.
    auto runner = std::make_shared<RecordingRunner>(1, 1.0);
    AXe axe(fake.axePath(), "U-1", fake.context(runner));
    EXPECT_EQ(errorOfAXe([&] { axe.describeUI(3); }).code, "timeout");
    // Counted where the command is run: on a loaded machine the fake may be stopped before it logs.
    EXPECT_EQ(runner->calls().size(), 1u);
}

TEST(AXeTyping, TheScriptOneCharacterALineWithPauses) {
    using V = std::vector<std::string>;
    // Pauses stand between characters only, so n characters give 2n - 1 lines: three for hi, seven
    // for it's. An apostrophe switches the quoting to double quotes, since single quotes cannot
    // hold it.
    EXPECT_EQ(AXe::typingScript("hi", 0.06), (V{"type 'h'", "sleep 0.060", "type 'i'"}));
    EXPECT_EQ(AXe::typingScript("it's", 0.06), (V{"type 'i'", "sleep 0.060", "type 't'", "sleep 0.060",
                                                  "type \"'\"", "sleep 0.060", "type 's'"}));
    // The bytes CC 81 are the combining acute accent U+0301. Splitting by code point would type
    // the accent on its own, so the script keeps it with its letter. A pause of zero still writes
    // its sleep line.
    EXPECT_EQ(AXe::typingScript("e\xCC\x81!", 0),
              (V{"type 'e\xCC\x81'", "sleep 0.000", "type '!'"}));  // one character
    EXPECT_TRUE(AXe::typingScript("", 0.06).empty());
    // The script holds one command a line, so a raw line break would cut a type command in two; it
    // is refused instead.
    for (std::string text : {"a\nb", "a\r\nb", "\r"}) {
        EXPECT_EQ(errorOfAXe([&] { AXe::typingScript(text, 0.06); }).code, "bad_request");
    }
}

TEST(AXeTyping, OneBatchRunWithTheTextOnStandardInput) {
    FakeTools fake(JSONValue::object({}));
    auto runner = std::make_shared<RecordingRunner>();
    AXe axe(fake.axePath(), "U-1", fake.context(runner));
    axe.type("hi", 0.06);
    axe.type("", 0.06);  // nothing runs
    // The refusal comes before any process starts, which is why the log below has a single entry.
    EXPECT_EQ(errorOfAXe([&] { axe.type("line\nbreak", 0.06); }).code, "bad_request");
    auto log = fake.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(fake.commands("axe"), (std::vector<std::string>{"batch --udid U-1 --stdin"}));
    EXPECT_EQ(log[0].get("stdin")->stringValue(), "type 'h'\nsleep 0.060\ntype 'i'\n");
    // Compared with a tolerance, because the limit is a fractional double.
    EXPECT_NEAR(runner->calls()[0].timeout, 30.52, 1e-9);
}

TEST(AXeTyping, AFailedBatchNamesTheCommand) {
    FakeTools fake(JSONValue::parse(
        R"({"faults": [{"match": ["axe", "batch"], "exit": 2, "stderr": "no display\n"}]})"));
    AXe axe(fake.axePath(), "U-1", fake.context());
    ToolError error = errorOfAXe([&] { axe.type("x", 0.06); });
    EXPECT_EQ(error.code, "command_failed");
    // The hint leaves out --stdin and the typed text, and puts the exit code in brackets before
    // the trimmed error output.
    EXPECT_EQ(error.hint, "axe batch --udid U-1 failed (2): no display");
}

TEST(AXeKeys, KeysAndButtons) {
    FakeTools fake(JSONValue::object({}));
    auto runner = std::make_shared<RecordingRunner>();
    AXe axe(fake.axePath(), "U-1", fake.context(runner));
    // The names return and enter share code 40. Lookup is case-sensitive, so Return is unknown
    // further down and starts no run.
    axe.key("return");
    axe.key("enter");
    axe.key("space");
    // Without a duration the button is held for the default 0.20 seconds; durations go out with
    // two decimals.
    axe.button("home", std::nullopt);
    axe.button("home", 1.5);
    ToolError unknown = errorOfAXe([&] { axe.key("Return"); });
    EXPECT_EQ(unknown.code, "bad_request");
    EXPECT_EQ(unknown.hint,
              "Unknown key Return. iOS keys: backspace, delete, enter, escape, return, space, tab");
    EXPECT_EQ(fake.commands("axe"),
              (std::vector<std::string>{"key 40 --udid U-1", "key 40 --udid U-1", "key 44 --udid U-1",
                                        "button home --duration 0.20 --udid U-1",
                                        "button home --duration 1.50 --udid U-1"}));
    for (const auto& call : runner->calls())
        EXPECT_EQ(call.timeout, 120);
}

}  // namespace
}  // namespace clipmoor
