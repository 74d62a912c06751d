// The simctl runner, its failure diagnosis and the three lists, against the fake xcrun.

#include <gtest/gtest.h>

#include "FakeTools.h"
#include "SimDriver/Simctl.h"

namespace clipmoor {
namespace {

using testing::FakeTools;
using testing::RecordingRunner;
using testing::standardScenario;

// Exercises Simctl on three levels. The parse functions turn simctl's JSON into values or throw on
// a document that does not fit. diagnoseFailure is called directly with made-up errors, as it
// needs just the error, the arguments and the time-out. run is then driven against a fake xcrun
// whose scenario makes chosen subcommands hang or fail, so the same rewriting is seen end to end:
// a command fails or times out, and the ToolError that leaves run carries the diagnosed code and
// hint.
TEST(SimctlDevices, FlattensGroupsGivesEachItsRuntimeAndSortsByBytes) {
    auto devices = Simctl::parseDevices(R"({"devices": {
        "rt.A": [{"udid": "1", "name": "iPhone 9", "state": "Shutdown", "deviceTypeIdentifier": "t9", "extra": 1},
                 {"udid": "2", "name": "iPhone 17", "state": "Booted", "deviceTypeIdentifier": null}],
        "rt.B": [],
        "rt.C": [{"udid": "3", "name": "iPad Air", "state": "booted"}]}, "pairs": {}})");
    ASSERT_EQ(devices.size(), 3u);
    // Names are compared byte by byte: iPad sorts before iPhone since a comes before h, and iPhone
    // 17 before iPhone 9 since 1 comes before 9. The order of the groups does not decide.
    EXPECT_EQ(devices[0], (SimulatorDevice{"3", "iPad Air", "booted", std::nullopt, "rt.C"}));
    // A null type and an absent one both become nullopt, and unknown keys such as extra and pairs
    // are ignored. The runtime is the key of the group the device stood in.
    EXPECT_EQ(devices[1], (SimulatorDevice{"2", "iPhone 17", "Booted", std::nullopt, "rt.A"}));
    EXPECT_EQ(devices[2], (SimulatorDevice{"1", "iPhone 9", "Shutdown", "t9", "rt.A"}));
    EXPECT_FALSE(devices[0].isBooted());  // the state word is compared exactly
    EXPECT_TRUE(devices[1].isBooted());
}

TEST(SimctlDevices, DocumentsThatDoNotDecodeFailWhole) {
    // In order: a device without a state, a missing devices key, a udid that is a number, text
    // that is no JSON, and a root that is an array. One bad device is enough to lose the whole
    // list.
    for (const char* document :
         {R"({"devices": {"rt": [{"udid": "1", "name": "x"}]}})", R"({"device": {}})",
          R"({"devices": {"rt": [{"udid": 1, "name": "x", "state": "Booted"}]}})", "not json", R"([])"}) {
        SCOPED_TRACE(document);
        EXPECT_THROW(Simctl::parseDevices(document), JSONDecodingError);
    }
    EXPECT_THROW(Simctl::parseRuntimes(R"({"devicetypes": []})"), JSONDecodingError);
    // An empty list is a valid answer, while a missing runtimes key is not.
    EXPECT_TRUE(Simctl::parseRuntimes(R"({"runtimes": []})").empty());
    EXPECT_THROW(Simctl::parseRuntimes(R"({"runtimes": [{"identifier": "x", "version": "1"}]})"),
                 JSONDecodingError);
}

TEST(SimctlLists, RunXcrunSimctlWithTwoMinutesAndKeepSimctlsOrder) {
    FakeTools fake(standardScenario());
    auto runner = std::make_shared<RecordingRunner>();
    Simctl simctl(fake.context(runner));
    auto runtimes = simctl.runtimes();
    ASSERT_EQ(runtimes.size(), 5u);
    EXPECT_EQ(runtimes[0].version, "18.2");
    EXPECT_EQ(runtimes[0].platform, "iOS");
    // A runtime without a platform still decodes and keeps its place in the list.
    EXPECT_EQ(runtimes[2].platform, std::nullopt);
    EXPECT_EQ(simctl.deviceTypes()[1].name, "iPhone 16 Pro");
    auto devices = simctl.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].runtime, "com.apple.CoreSimulator.SimRuntime.iOS-18-10");
    EXPECT_EQ(fake.commands("xcrun"),
              (std::vector<std::string>{"simctl list runtimes -j", "simctl list devicetypes -j",
                                        "simctl list devices -j"}));
    for (const auto& call : runner->calls()) {
        // The full path comes from the context's tools, so the fake xcrun is started whatever PATH
        // says.
        EXPECT_EQ(call.executable, (fake.bin() / "xcrun").string());
        EXPECT_EQ(call.timeout, 120);
    }
}

ToolError failure(std::string code, std::string hint) {
    return ToolError(std::move(code), std::move(hint));
}

// Each row gives a raw error with its arguments and time-out, then the expected code and hint. The
// subcommand decides as much as the text: a time-out of list means a stuck service, but one of
// create passes unchanged. For boot, a text naming CoreSimulator wins over the plain boot failure,
// and a boot without a udid gets a placeholder in the hint.
TEST(SimctlDiagnosis, RewritesTheFailuresAgentsMeet) {
    // 30 + 1000 + 3 = 1033 characters, more than a hint quotes.
    const std::string longText = "CoreSimulator connection lost " + std::string(1000, 'x') + "END";
    struct Case {
        ToolError error;
        std::vector<std::string> arguments;
        double timeout;
        std::string code;
        std::string hint;
    } cases[] = {
        {failure("timeout", "command timed out"),
         {"list", "runtimes", "-j"},
         120,
         "coresimulator_stale",
         "simctl list runtimes did not answer within 120 s: the CoreSimulator service is stuck."},
        {failure("timeout", "command timed out"),
         {"list"},
         45.9,
         "coresimulator_stale",
         "simctl list did not answer within 45 s: the CoreSimulator service is stuck."},
        {failure("command_failed", "xcrun simctl boot U failed (1): CoreSimulator is out of date"),
         {"boot", "U"},
         600,
         "coresimulator_stale",
         "simctl boot U failed: xcrun simctl boot U failed (1): CoreSimulator is out of date"},
        {failure("command_failed", "xcrun simctl clone G failed (1): Invalid device: G"),
         {"clone", "G", "N"},
         600,
         "command_failed",
         "xcrun simctl clone G failed (1): Invalid device: G"},
        {failure("timeout", "command timed out"),
         {"create", "N", "T", "R"},
         120,
         "timeout",
         "command timed out"},
        {failure("command_failed", "xcrun simctl boot failed (2): nope"),
         {"boot"},
         600,
         "simulator_boot_failed",
         "The simulator <udid> did not boot: xcrun simctl boot failed (2): nope"},
        {failure("command_failed", "x: No space left on device"),
         {"create", "N"},
         120,
         "disk_full",
         "The disk is full: x: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // The time-out in a hint is cut to whole seconds, not rounded: 45.9 is shown as 45.
        ToolError result = Simctl::diagnoseFailure(c.error, c.arguments, c.timeout);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.hint, c.hint);
    }
    // A long text loses its start and keeps its last 300 characters, here 297 times x and then
    // END.
    ToolError tail = Simctl::diagnoseFailure(failure("command_failed", longText), {"list", "devices"}, 120);
    EXPECT_EQ(tail.hint, "simctl list devices failed: " + longText.substr(longText.size() - 300));
}

TEST(SimctlDiagnosis, BootFailuresCarryTheUdidAndSafeFixSteps) {
    ToolError error =
        Simctl::diagnoseFailure(failure("timeout", "command timed out"), {"bootstatus", "ABC-1", "-b"}, 900);
    EXPECT_EQ(error.code, "simulator_boot_failed");
    EXPECT_EQ(error.hint, "The simulator ABC-1 did not boot within 900 s.");
    // The udid is taken from the arguments after the subcommand, here ABC-1, with the flag -b left
    // out.
    EXPECT_EQ(error.details, JSONValue::object({{"udid", "ABC-1"}}));
    EXPECT_EQ(error.retryable, true);
    EXPECT_EQ(error.retryAfterMs, 5000);
    // The order counts: first the shutdown of this one device, then the prepare_ios tool, and last
    // the end of the service that all simulators share.
    ASSERT_EQ(error.fix->size(), 3u);
    EXPECT_EQ((*error.fix)[0].command, "xcrun simctl shutdown ABC-1");
    EXPECT_EQ((*error.fix)[1].tool, "prepare_ios");
    EXPECT_EQ((*error.fix)[2].command, "killall -9 com.apple.CoreSimulator.CoreSimulatorService");

    // A udid from outside never becomes shell syntax in the command offered to the user.
    ToolError hostile =
        Simctl::diagnoseFailure(failure("command_failed", "boom"), {"boot", "-x", "a; rm -rf ~"}, 600);
    // -x is passed over as a flag, so the next argument is the udid. The details keep it as it
    // came, while the command puts it in single quotes, which makes the shell read it as one word.
    EXPECT_EQ(hostile.details, JSONValue::object({{"udid", "a; rm -rf ~"}}));
    EXPECT_EQ((*hostile.fix)[0].command, "xcrun simctl shutdown 'a; rm -rf ~'");
    // Without a udid the placeholder is used, and it is quoted too, because a bare < or > would be
    // a redirection.
    ToolError bare = Simctl::diagnoseFailure(failure("command_failed", "boom"), {"boot"}, 600);
    EXPECT_EQ((*bare.fix)[0].command, "xcrun simctl shutdown '<udid>'");
}

TEST(SimctlRun, FailuresOfTheRealCommandAreDiagnosed) {
    auto scenario = standardScenario();
    // The match words go down to the second subcommand word, so list runtimes can hang while list
    // devices ends with an error text.
    scenario = testing::with(scenario, "faults", JSONValue::parse(R"([
        {"match": ["xcrun", "simctl", "list", "runtimes"], "hang": true},
        {"match": ["xcrun", "simctl", "bootstatus"], "hang": true},
        {"match": ["xcrun", "simctl", "create"], "exit": 1, "stderr": "Could not create: No space left on device\n"},
        {"match": ["xcrun", "simctl", "list", "devices"], "exit": 1,
         "stderr": "CoreSimulator.framework was changed while the process was running. Service version (1051) does not match expected (1010)\n"},
        {"match": ["xcrun", "simctl", "clone"], "exit": 2, "stderr": "Invalid device: G\n"},
        {"match": ["xcrun", "simctl", "install"], "exit": 1, "stderr": "CoreSimulator connection interrupted\n"}
    ])"));
    FakeTools fake(scenario);
    // Time-outs are named by their nominal length while the runs are bounded by 1.5 s.
    Simctl simctl(fake.context(std::make_shared<RecordingRunner>(1, 1.5)));
    // Joins code and hint into one string. A run that does not throw gives "no error", so a
    // missing failure shows up as a plain mismatch.
    auto codeAndHint = [&](const std::vector<std::string>& arguments, double timeout) {
        try {
            simctl.run(arguments, timeout);
        } catch (const ToolError& error) {
            return error.code + ": " + error.hint;
        }
        return std::string("no error");
    };
    // The hint names the first two arguments, so -j is left out.
    EXPECT_EQ(codeAndHint({"list", "runtimes", "-j"}, 120),
              "coresimulator_stale: simctl list runtimes did not answer within 120 s: the CoreSimulator "
              "service is stuck.");
    EXPECT_EQ(codeAndHint({"bootstatus", "U1", "-b"}, 900),
              "simulator_boot_failed: The simulator U1 did not boot within 900 s.");
    // This hint keeps the line break of the tool's stderr and carries no exit status, unlike the
    // clone hint below.
    EXPECT_EQ(
        codeAndHint({"create", "n", "t", "r"}, 120),
        "disk_full: The disk is full: xcrun simctl create n: Could not create: No space left on device\n");
    // 47 characters reach just to the word failed; the quoted text after it is not compared.
    EXPECT_EQ(codeAndHint({"list", "devices", "-j"}, 120).substr(0, 47),
              "coresimulator_stale: simctl list devices failed");
    // A clone that fails for a reason other than the service or the disk keeps its plain error.
    EXPECT_EQ(codeAndHint({"clone", "G", "N"}, 600),
              "command_failed: xcrun simctl clone G failed (2): Invalid device: G");
    // Other subcommands are never rewritten.
    EXPECT_EQ(codeAndHint({"install", "U", "/x.app"}, 300),
              "command_failed: xcrun simctl install U failed (1): CoreSimulator connection interrupted");
    // The scenario sets no fault for this word, so the fake's own refusal is met. Its status and
    // message lie beyond the 42 characters compared.
    EXPECT_EQ(codeAndHint({"frobnicate"}, 120).substr(0, 42), "command_failed: xcrun simctl frobnicate fa");
}

TEST(SimctlRun, AMissingXcrunIsACommandFailure) {
    // A real ShellRunner with a folder that holds no xcrun, so the start itself fails. devices
    // must pass that on as a ToolError and not go on to decode an answer that never came.
    Simctl simctl(SimContext{std::make_shared<ShellRunner>(), SimTools::in("/nonexistent-toolchain"),
                             std::make_shared<testing::ManualClock>()});
    try {
        simctl.devices();
        FAIL() << "expected an error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "command_failed");
        EXPECT_NE(error.hint.find("/nonexistent-toolchain/xcrun could not start"), std::string::npos)
            << error.hint;
    }
}

}  // namespace
}  // namespace clipmoor
