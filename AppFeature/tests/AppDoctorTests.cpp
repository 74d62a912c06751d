/*
 * Checks the doctor report for the app itself: the row that judges where the app is installed, the
 * merged report with the environment checks behind it, and the refusal of bad arguments. The row
 * is tested as a plain function of path, version text and expected folder. The other tests go
 * through runDoctor with a studio built over a FakeToolchain, whose recorded calls show whether a
 * run reached the Xcode tools.
 */
#include <gtest/gtest.h>

#include "AppFeature/AppDoctor.h"
#include "AppTestSupport.h"
#include "DoctorTestSupport.h"

using namespace clipmoor;
using namespace clipmoor::doctortest;

namespace {

// Flattens a report to "id:status" strings in report order, so one vector comparison catches a
// missing, extra or misplaced row as well as a wrong status. The report must have a checks array
// whose entries carry both texts, because nothing here tests for absence.
std::vector<std::string> rowsOf(const JSONValue& report) {
    std::vector<std::string> rows;
    for (const JSONValue& check : *report.get("checks")->asArray())
        rows.push_back(*check.get("id")->stringValue() + ":" + *check.get("status")->stringValue());
    return rows;
}

}  // namespace

// Catches a wrong version text, a prefix test without the slash, and a missing or misplaced
// Not-in-/Applications sentence.
TEST(AppDoctor, AppRowVersionAndLocation) {
    // The leading space matters: the sentence is appended straight after the full stop of the
    // first one.
    const std::string outside =
        " Not in /Applications: updates and the MCP command path expect /Applications/Clipmoor.app.";
    struct Case {
        std::string path;
        DoctorCheck::Status status;
        std::string detail;
    };
    for (const Case& c : {
             // The third path is the edge case: "/Applications-Old/Clipmoor.app" begins with the
             // text "/Applications", but the next character is "-" and not "/", so it counts as
             // outside and warns.
             Case{"/Applications/Clipmoor.app", DoctorCheck::Status::ok,
                  "Clipmoor 1.4.2 (212) at /Applications/Clipmoor.app."},
             Case{"/home/me/Downloads/Clipmoor.app", DoctorCheck::Status::warn,
                  "Clipmoor 1.4.2 (212) at /home/me/Downloads/Clipmoor.app." + outside},
             Case{"/Applications-Old/Clipmoor.app", DoctorCheck::Status::warn,
                  "Clipmoor 1.4.2 (212) at /Applications-Old/Clipmoor.app." + outside},
         }) {
        SCOPED_TRACE(c.path);
        // Compares the whole check, so the last field must stay empty for the warning rows too.
        EXPECT_EQ(appDoctorCheck(c.path, "1.4.2 (212)", "/Applications"),
                  (DoctorCheck{"app", "Clipmoor app", c.status, c.detail, std::nullopt}));
    }

    // On a Linux desktop the folder is usually the home's: the same row judged against it.
    EXPECT_EQ(
        appDoctorCheck("/home/me/Applications/Clipmoor.app", "1.4.2 (212)", "/home/me/Applications").status,
        DoctorCheck::Status::ok);
    // The folder passed in decides, not a fixed /Applications: the same path that was ok above is
    // now outside, and both the sentence and the expected path name the home's folder.
    EXPECT_EQ(
        appDoctorCheck("/Applications/Clipmoor.app", "1.4.2 (212)", "/home/me/Applications").detail,
        "Clipmoor 1.4.2 (212) at /Applications/Clipmoor.app. Not in /home/me/Applications: updates and the "
        "MCP command path expect /home/me/Applications/Clipmoor.app.");
}

// The report is the doctor report of the app row and the environment checks, app row first:
// catches a stand-in summary, the app row appended or dropped, the platform not reaching the
// checks, and a failing row that produces no next step.
TEST(AppDoctor, ReportOfAppRowAndEnvironmentChecks) {
    // Both runs below expect macos:skip with this Linux host.
    HostSystem linux = HostSystem::fromOSRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Linux",
                                                 "6.1.0-18-amd64");

    FakeToolchain missingXcode(Scenario{});
    EnvironmentChecks checks = checksWith(missingXcode, {"/nonexistent/Applications"});
    checks.host = linux;
    auto studio = test::filmingStudio(checks);

    // Asking for macos leaves out the xcode row. The skipped row does not spoil the result: ok
    // stays true and the summary still says that all checks passed.
    JSONValue macOnly = runDoctor(*studio, JSONValue::object({{"platform", "macos"}}), std::nullopt,
                                  "/Applications/Clipmoor.app", "/Applications");
    EXPECT_EQ(rowsOf(macOnly), (std::vector<std::string>{"app:ok", "macos:skip", "disk:ok", "folders:ok",
                                                         "permissions:ok", "displays:ok", "session:ok"}));
    EXPECT_EQ(macOnly.get("ok")->boolValue(), true);
    EXPECT_EQ(macOnly.get("summary")->stringValue(), "All checks passed: ready to film.");
    // Has to be read before the next run, which uses the same studio and toolchain and does look
    // at Xcode.
    EXPECT_TRUE(missingXcode.calls().empty()) << "the macOS doctor ran the Xcode tools";

    // Without a platform argument the Xcode row is included. The path outside /Applications adds a
    // warning beside that failure.
    JSONValue ios =
        runDoctor(*studio, JSONValue::Object{}, std::nullopt, "/opt/Clipmoor.app", "/Applications");
    const std::vector<std::string> rows = rowsOf(ios);
    // Stops the test before the fixed indexes below could read past the end; the exact number of
    // rows is left open.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "app:warn");
    EXPECT_EQ(rows[1], "macos:skip");
    EXPECT_EQ(rows[2], "xcode:fail");
    EXPECT_EQ(rows.back(), "session:ok");
    EXPECT_EQ(ios.get("ok")->boolValue(), false);
    // Warnings are not counted as problems: app:warn and xcode:fail together give 1, and only
    // Xcode is named.
    EXPECT_EQ(ios.get("summary")->stringValue(), "1 problem(s): Xcode.");
    EXPECT_TRUE(ios.get("next")->stringValue()->starts_with("Fix \"Xcode\" first: follow checks[\"xcode\"]"));
    EXPECT_TRUE(ios.get("first_fix")) << ios.jsonString();
}

// Bad arguments fail before any check runs, with the errors agents are told about.
TEST(AppDoctor, BadArgumentsFailBeforeAnyCheck) {
    FakeToolchain toolchain(Scenario{});
    auto studio = test::filmingStudio(checksWith(toolchain, {}));
    struct Case {
        JSONValue arguments;
        std::string hint;
    };
    // The first case has the right type but an unknown value; the other two have the wrong type, a
    // number and a boolean. Hints are compared by their beginning, so the text after the colon may
    // change freely.
    for (const Case& c : {
             Case{JSONValue::object({{"platform", "android"}}), "platform must be ios, macos or all."},
             Case{JSONValue::object({{"platform", 3}}), "Invalid argument platform: "},
             Case{JSONValue::object({{"project", true}}), "Invalid argument project: "},
         }) {
        SCOPED_TRACE(c.arguments.jsonString());
        try {
            runDoctor(*studio, c.arguments, std::nullopt, "/Applications/Clipmoor.app", "/Applications");
            // Without this line a call that throws nothing would let the case pass silently.
            ADD_FAILURE() << "no error";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_TRUE(error.hint.starts_with(c.hint)) << error.hint;
        }
    }
    EXPECT_TRUE(toolchain.calls().empty());
}
