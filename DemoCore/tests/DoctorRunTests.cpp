/*
 * Runs the doctor's environment checks against shell scripts that stand in for xcode-select and
 * xcrun, and compares the rows, the commands called and the time-outs asked for. A test starts
 * from a healthy scenario, changes one answer or the host, builds a FakeToolchain from it and
 * hands its runner and tool paths to an EnvironmentChecks. The same checks are then used in two
 * ways: run() gives the rows of the report, and blockingError() is the preflight that stops at the
 * first failure. The scenario must be final before the toolchain is built, since the scripts are
 * written in its constructor. Later tests cover the command-line report, a host without Xcode's
 * tools and the fix steps for disk space.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/IOSTools.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DoctorTestSupport.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

using Status = DoctorCheck::Status;
using namespace doctortest;

// Widened before the shift, so products such as 50 * gib are computed in 64 bits.
const std::int64_t gib = std::int64_t{1} << 30;

// Gives "id:status" for each row, for example "disk:ok", so one vector comparison covers order,
// presence and status.
std::vector<std::string> idsOf(const std::vector<DoctorCheck>& rows) {
    std::vector<std::string> ids;
    for (const DoctorCheck& row : rows)
        ids.push_back(row.id + ":" + std::string(json::toString(row.status)));
    return ids;
}

// A healthy fake Xcode whose selected developer folder exists.
struct HealthyXcode {
    // Must stay declared above apps, whose initializer reads its path; members are initialized in
    // declaration order.
    DoctorFolder root;
    std::string apps = (root.path() / "Applications").string();

    // Creates Xcode.app/Contents/Developer, the folder that the xcode-select answer below prints.
    HealthyXcode() { makeBundles(apps, {"Xcode.app"}); }
    // The answers are matched to Scenario's fields by position: xcode-select, version, first
    // launch, runtimes, device types. An empty output with exit status 0 is the healthy answer for
    // first launch.
    Scenario scenario() const {
        return {Answer::printing(apps + "/Xcode.app/Contents/Developer\n"),
                Answer::printing("Xcode 26.0.1\nBuild version 17A400\n"), Answer::printing(""),
                Answer::fixture("simctl/runtimes.json"), Answer::fixture("simctl/devicetypes.json")};
    }
};

// One scenario with two sets of expectations: rows for the full run, and blocking with
// preflightCalls for the preflight.
struct RunCase {
    std::string name;
    OSVersion version;
    // Edits the healthy scenario before either toolchain is built from it.
    std::function<void(Scenario&)> change;
    std::int64_t freeBytes;
    bool probe;
    // Affects only run(). The preflight takes no such argument, so the macOS-only cases still
    // expect it to make the full list of Xcode and simulator calls.
    bool ios;
    std::vector<std::string> rows;
    std::optional<std::string> blocking;  // code of the preflight's error
    std::vector<std::string> preflightCalls;
};

// Catches rows out of their fixed order, simulator commands run after a failed Xcode row, the probe
// called when absent or by the preflight, and a preflight that goes on past the first failure or
// stops at a warning.
TEST(DoctorRunTests, FixedOrderAndFirstBlockingError) {
    auto keep = [](Scenario&) {};
    // In the order the preflight makes them; the cases that stop early expect a leading part of
    // this list.
    const std::vector<std::string> allCalls{
        "xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus",
        "xcrun simctl list runtimes -j", "xcrun simctl list devicetypes -j"};
    const std::vector<std::string> xcodeOk{"xcode:ok", "xcode_license:ok", "xcode_first_launch:ok"};
    // Takes the first list by value and appends to that copy, so xcodeOk can be reused between
    // cases.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Free space separates the disk rows: 50 GiB is ok, 5 GiB warns and 2 GiB fails. The two entry
    // points differ after a failure: on macOS 25.9.9 the run still lists the Xcode, simulator and
    // disk rows, while the preflight returns macos_too_old with no command called. A missing
    // runtime drops the device_type row, but a missing device type is only a warning and blocks
    // nothing.
    std::vector<RunCase> cases{
        {"all well",
         {26, 0, 1},
         keep,
         50 * gib,
         true,
         true,
         join(join({"macos:ok"}, xcodeOk), {"ios_runtime:ok", "device_type:ok", "disk:ok", "network:ok"}),
         std::nullopt,
         allCalls},
        {"macOS only, no probe",
         {26, 0, 1},
         keep,
         50 * gib,
         false,
         false,
         {"macos:ok", "disk:ok"},
         std::nullopt,
         allCalls},
        {"macOS only, with probe",
         {26, 0, 1},
         keep,
         50 * gib,
         true,
         false,
         {"macos:ok", "disk:ok", "network:ok"},
         std::nullopt,
         allCalls},
        {"macOS too old: nothing runs in the preflight",
         {25, 9, 9},
         keep,
         50 * gib,
         false,
         true,
         join(join({"macos:fail"}, xcodeOk), {"ios_runtime:ok", "device_type:ok", "disk:ok"}),
         "macos_too_old",
         {}},
        {"Xcode fails: the simulator waits",
         {26, 0, 1},
         [](Scenario& s) {
             // A version command that exits with 1 and this text is reported as
             // xcode_license:fail, with no xcode row beside it.
             s.version = Answer::failing(1, "You have not agreed to the Xcode license agreements.");
         },
         50 * gib,
         false,
         true,
         {"macos:ok", "xcode_license:fail", "simulator:skip", "disk:ok"},
         "xcode_license",
         {"xcode-select -p", "xcrun xcodebuild -version"}},
        {"first launch fails: the simulator waits",
         {26, 0, 1},
         [](Scenario& s) { s.firstLaunch = Answer::failing(69, ""); },
         50 * gib,
         false,
         true,
         {"macos:ok", "xcode:ok", "xcode_license:ok", "xcode_first_launch:fail", "simulator:skip", "disk:ok"},
         "xcode_first_launch",
         {"xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus"}},
        {"first launch unknown: skipped, the simulator still runs",
         {26, 0, 1},
         [](Scenario& s) { s.firstLaunch = Answer::hanging(); },
         50 * gib,
         false,
         true,
         {"macos:ok", "xcode:ok", "xcode_license:ok", "xcode_first_launch:skip", "ios_runtime:ok",
          "device_type:ok", "disk:ok"},
         std::nullopt,
         allCalls},
        {"no runtime",
         {26, 0, 1},
         [](Scenario& s) { s.runtimes = Answer::printing(R"({"runtimes":[]})"); },
         50 * gib,
         false,
         true,
         join(join({"macos:ok"}, xcodeOk), {"ios_runtime:fail", "disk:ok"}),
         "runtime_missing",
         {"xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus",
          "xcrun simctl list runtimes -j"}},
        {"disk full",
         {26, 0, 1},
         keep,
         2 * gib,
         false,
         true,
         join(join({"macos:ok"}, xcodeOk), {"ios_runtime:ok", "device_type:ok", "disk:fail"}),
         "disk_low",
         allCalls},
        {"disk low and device missing: warnings never block",
         {26, 0, 1},
         [](Scenario& s) { s.deviceTypes = Answer::printing(R"({"devicetypes":[]})"); },
         5 * gib,
         false,
         true,
         join(join({"macos:ok"}, xcodeOk), {"ios_runtime:ok", "device_type:warn", "disk:warn"}),
         std::nullopt,
         allCalls},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no bundle or script carries over from the one before.
        HealthyXcode xcode;
        Scenario scenario = xcode.scenario();
        c.change(scenario);
        // Declared before checks because the network callback holds a reference to it.
        std::atomic<int> probed{0};

        FakeToolchain doctorTools(scenario);
        EnvironmentChecks checks = checksWith(doctorTools, {xcode.apps});
        // The version is held in two places, the record and its host, and checksWith sets both to
        // 26.0.1. Both are replaced so that they agree.
        checks.osVersion = c.version;
        checks.host = HostSystem::macOS(c.version);
        // Answers the same amount for any path, so the real disk of the machine has no influence
        // on the disk row.
        checks.freeBytes = [bytes = c.freeBytes](const std::string&) {
            return std::optional<std::int64_t>(bytes);
        };
        // Without a probe the field stays as checksWith left it, and the expected rows then have
        // no network entry.
        if (c.probe) {
            checks.network = [&probed] {
                ++probed;
                return true;
            };
        }
        EXPECT_EQ(idsOf(checks.run(c.ios ? EnvironmentChecks::IOSRows::required
                                         : EnvironmentChecks::IOSRows::none)),
                  c.rows);
        // The row alone would not show a probe called twice, so the calls are counted.
        EXPECT_EQ(probed, c.probe ? 1 : 0);

        // A second toolchain starts with an empty call log, so the calls compared below are the
        // preflight's own. Paths and runner must be switched together: the runner carries the log
        // and the set of hanging commands of the toolchain it came from.
        FakeToolchain preflightTools(scenario);
        checks.tools = preflightTools.tools();
        checks.runCommand = preflightTools.runner();
        std::optional<ToolError> blocking = checks.blockingError();
        EXPECT_EQ(blocking ? std::optional<std::string>(blocking->code) : std::nullopt, c.blocking);
        EXPECT_EQ(preflightTools.calls(), c.preflightCalls);
        // The count is unchanged from the check above, so it would rise to 2 if the preflight
        // called the probe.
        EXPECT_EQ(probed, c.probe ? 1 : 0) << "the preflight never probes the network";
    }
}

// Catches time-outs that are not the ones each command is given (10 s, 30 s, 45 s).
TEST(DoctorRunTests, EachCommandRunsWithItsTimeout) {
    HealthyXcode xcode;
    FakeToolchain toolchain(xcode.scenario());
    checksWith(toolchain, {xcode.apps}).run(EnvironmentChecks::IOSRows::required);
    // The runner shares its record with the toolchain, so the entries outlive the temporary checks
    // that made them. The comparison covers the order of the commands too.
    EXPECT_EQ(toolchain.askedTimeouts(),
              (std::vector<std::pair<std::string, double>>{{"xcode-select -p", 10},
                                                           {"xcrun xcodebuild -version", 30},
                                                           {"xcrun xcodebuild -checkFirstLaunchStatus", 30},
                                                           {"xcrun simctl list runtimes -j", 45},
                                                           {"xcrun simctl list devicetypes -j", 45}}));
}

// Catches a preflight error that differs from the doctor's row error (the agent sees both).
TEST(DoctorRunTests, PreflightReturnsTheRowsError) {
    HealthyXcode xcode;
    Scenario scenario = xcode.scenario();
    // Selects the command line tools folder instead of the Developer folder in Xcode.app, which
    // makes the xcode row fail.
    scenario.xcodeSelect = Answer::printing("/Library/Developer/CommandLineTools\n");
    FakeToolchain toolchain(scenario);
    EnvironmentChecks checks = checksWith(toolchain, {xcode.apps});
    std::vector<DoctorCheck> rows = checks.run(EnvironmentChecks::IOSRows::required);
    // Guards the index below: row 0 is macos and row 1 is the failing xcode row.
    ASSERT_GE(rows.size(), 2u);
    // Compares whole errors, hint and details included, where the table test compares codes alone.
    EXPECT_EQ(checks.blockingError(), rows[1].error);
    DoctorReport report{rows};
    JSONValue json = report.json();
    EXPECT_EQ(json.get("summary")->stringValue(), "1 problem(s): Xcode.");
    EXPECT_EQ(*json.get("first_fix"), JSONValue(*rows[1].error->json().get("fix")));
}

// Catches a developer command that does not print the report of the fake toolchain it is given.
TEST(DoctorRunTests, DeveloperCommandPrintsTheReportOfAFakeToolchain) {
    fs::path toolchain = fixtures() / "toolchain";
    DoctorFolder disk;
    // Runs the built program as a separate process. The folder of scripts, the applications
    // folder, the disk and the macOS version are passed in, so none of them is looked up on the
    // machine.
    Shell::Result result =
        Shell::run(CLIPMOOR_DOCTOR_REPORT,
                   {"--toolchain", toolchain.string(), "--applications",
                    (toolchain / "Applications").string(), "--disk", disk.str(), "--macos", "26.0.1"});
    ASSERT_EQ(result.status, 0) << result.stderr;
    JSONValue report = JSONValue::parse(result.stdout);
    std::vector<std::string> ids;
    for (const JSONValue& row : *report.get("checks")->asArray())
        ids.push_back(*row.get("id")->asString());
    // Compares ids without statuses, since the free space of the temporary folder depends on the
    // machine.
    EXPECT_EQ(ids, (std::vector<std::string>{"macos", "xcode", "xcode_license", "xcode_first_launch",
                                             "ios_runtime", "device_type", "disk"}));
    // Index 4 is ios_runtime in the list just checked.
    EXPECT_EQ((*report.get("checks")->asArray())[4].get("detail")->stringValue(),
              "iOS 18.6, 26.0 installed.");

    // A platform the command does not accept ends it with exit status 2.
    Shell::Result wrong = Shell::run(CLIPMOOR_DOCTOR_REPORT, {"--platform", "watchos"});
    EXPECT_EQ(wrong.status, 2);
}

// Catches a doctor that sends a user of a computer without Xcode's tools (Linux) to install Xcode:
// asked about everything, the iOS rows are skipped in list_targets' words and the report is ready;
// asked about iOS, the xcode row fails with the fix prepare_ios gives. Nothing of Xcode runs.
TEST(DoctorRunTests, WithoutXcodesToolsTheIOSRowsFollowWhatWasAsked) {
    using IOSRows = EnvironmentChecks::IOSRows;
    HealthyXcode xcode;
    FakeToolchain toolchain(xcode.scenario());
    EnvironmentChecks checks = checksWith(toolchain, {xcode.apps});
    // Replaces the macOS 26.0.1 that checksWith sets with the system the test runs on; the lists
    // below expect macos:skip for it.
    checks.host = HostSystem::current();
    // Names a file the toolchain never writes. The other scripts exist and would log a call, which
    // gives the empty call log below its meaning.
    checks.tools.xcrun = (fs::path(toolchain.folder()) / "no-xcrun").string();
    EXPECT_FALSE(checks.iosFilmable());

    const std::vector<DoctorCheck> all = checks.run(IOSRows::whereFilmable);
    EXPECT_EQ(idsOf(all),
              (std::vector<std::string>{"macos:skip", "xcode:skip", "simulator:skip", "disk:ok"}));
    EXPECT_EQ(all[1].detail, noXcodeText);
    EXPECT_EQ(all[2].detail, noXcodeText);
    // Skipped rows are not problems, so the verdict stays true with three of the four rows
    // skipped.
    EXPECT_EQ(DoctorReport{all}.json().get("ok")->boolValue(), true);

    // The same host gives a failing xcode row once iOS is required. The simulator row stays
    // skipped, so the one cause is reported as one problem.
    const std::vector<DoctorCheck> ios = checks.run(IOSRows::required);
    EXPECT_EQ(idsOf(ios),
              (std::vector<std::string>{"macos:skip", "xcode:fail", "simulator:skip", "disk:ok"}));
    ASSERT_TRUE(ios[1].error);
    EXPECT_EQ(ios[1].error->code, "xcode_missing");
    EXPECT_EQ(ios[1].error->hint, noXcodeText);
    EXPECT_EQ(ios[1].error, noXcodeError(checks.tools.xcrun)) << "the fix prepare_ios gives";
    // The preflight treats iOS as required, so it returns the error of the required run and not
    // the skip of the other.
    EXPECT_EQ(checks.blockingError(), ios[1].error);
    // Covers everything above at once: both runs, the filmable question and the preflight.
    EXPECT_TRUE(toolchain.calls().empty());

    // Where the tools are, "all" is the full iOS run.
    checks.tools = toolchain.tools();
    // Only the tool paths are restored. The host stays the current one, so the macos row below is
    // still skipped.
    EXPECT_TRUE(checks.iosFilmable());
    EXPECT_EQ(idsOf(checks.run(IOSRows::whereFilmable)),
              (std::vector<std::string>{"macos:skip", "xcode:ok", "xcode_license:ok", "xcode_first_launch:ok",
                                        "ios_runtime:ok", "device_type:ok", "disk:ok"}));
}

// Catches fix steps of the rows that can fail on this system (disk space) that run a program only a
// Mac has, and a build-cache step that names a folder where the cache never is.
TEST(DoctorRunTests, DiskRowsFixOnlyWithThisSystemsPrograms) {
    for (const char* code : {"disk_low", "disk_full"}) {
        SCOPED_TRACE(code);
        const ErrorCatalog::Entry* entry = ErrorCatalog::builtIn().entry(code);
        ASSERT_TRUE(entry);
        bool namesCache = false;
        for (const FixStep& step : entry->fix) {
            // Searches the JSON text of the whole step, so a Mac-only name is found in whichever
            // field it stands.
            const std::string text = step.json().jsonString();
            for (const char* macOnly : {"xcrun", "simctl", "xcodebuild", "Library/", "Movies"})
                EXPECT_EQ(text.find(macOnly), std::string::npos) << text;
            // One step with the cache folder is enough; the flag collects over the steps and is
            // checked after the loop.
            namesCache = namesCache || text.find("${XDG_CACHE_HOME:-$HOME/.cache}/Clipmoor/DerivedData") !=
                                           std::string::npos;
        }
        EXPECT_TRUE(namesCache);
    }
}

}  // namespace
}  // namespace clipmoor
