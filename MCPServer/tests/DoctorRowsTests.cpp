/*
 * Tests how the doctor tool's report is put together: the row about the server itself, the app's
 * report with that row in front, and the server's own report when the app cannot give one. The
 * sessions run over a FakeToolCaller that plays the app and over checks from a FakeEnvironment. A
 * typical test sets the app's answer, calls the tool through doctorCall, decodes the text with
 * resultJSON and compares the rows. The command lines recorded by the fake environment show
 * whether the server ran its own checks. The last test builds the checks with HelperRuntime
 * instead and reads only their settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "FakeEnvironment.h"
#include "FakeToolCaller.h"
#include "MCPServer/HelperRuntime.h"
#include "MCPServer/MCPSession.h"
#include "MCPTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::FakeEnvironment;
using testing::FakeToolCaller;
using testing::TemporaryFolder;

constexpr std::string_view installedPath = "/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp";
// Starts with a space because it is appended straight after the full stop that ends the path in
// the row's detail.
constexpr std::string_view moveHint =
    " The MCP command should be /Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp, so it updates "
    "together with the app.";

// The decoded text of a tool result.
JSONValue resultJSON(const JSONValue& result) {
    // Parses the last content item, so earlier items are ignored. The result must hold at least
    // one item, and the last one needs a text.
    return JSONValue::parse(*(*result.get("content")->asArray()).back().get("text")->asString());
}

// Keeps the report's order, so comparing with a list of ids checks the position of each row as
// well as its presence. The report must have an array of checks.
std::vector<std::string> rowIds(const JSONValue& report) {
    std::vector<std::string> ids;
    for (const JSONValue& row : *report.get("checks")->asArray())
        ids.push_back(*row.get("id")->asString());
    return ids;
}

// Goes through callTool, so the tests see the finished result with its isError flag and text
// content. The arguments are passed on as given, even when they are not an object.
JSONValue doctorCall(MCPSession& session, const JSONValue& arguments) {
    return session.callTool(JSONValue::object({{"name", "doctor"}, {"arguments", arguments}}));
}

// Faults: the row taken from the app version instead of the fixed text, a case-blind or
// slash-less prefix test, a path left relative or unresolved through its symbolic link.
TEST(ServerCheckTest, IsOkOnlyFromTheInstalledApp) {
    TemporaryFolder folder;
    const fs::path downloaded = folder.path() / "Downloads/Clipmoor.app/Contents/MacOS/clipmoor-mcp";
    fs::create_directories(downloaded.parent_path());
    std::ofstream(downloaded) << "#!/bin/sh\n";
    fs::create_directories(folder.path() / "bin");
    // Link and target have different paths, so the third case passes only if the row names the
    // target.
    fs::create_symlink(downloaded, folder.path() / "bin/clipmoor-mcp");

    // The argument is what the session is started with; the path is what the row must report for
    // it.
    struct Case {
        std::string argument;
        std::string path;
        bool ok;
    };
    // The ".app.old" case matches the installed bundle's path up to ".app" and then goes on with a
    // dot instead of a slash. The bare name must come out joined to the current folder: started in
    // /work, it is reported as /work/clipmoor-mcp.
    const std::vector<Case> cases{
        {std::string(installedPath), std::string(installedPath), true},
        {downloaded.string(), downloaded.string(), false},
        {(folder.path() / "bin/clipmoor-mcp").string(), downloaded.string(), false},
        {"/applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp",
         "/applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp", false},
        {"/Applications/Clipmoor.app.old/Contents/MacOS/clipmoor-mcp",
         "/Applications/Clipmoor.app.old/Contents/MacOS/clipmoor-mcp", false},
        {"clipmoor-mcp", (fs::current_path() / "clipmoor-mcp").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        FakeToolCaller app;
        // The extra "--flag" must not show up in the row: only the first argument is the server's
        // path.
        MCPSession session(app, FakeEnvironment().checks(),
                           MCPSession::Options{"2.4.0", false, std::nullopt, {c.argument, "--flag"}});
        DoctorCheck row = session.serverCheck();
        EXPECT_EQ(row.id, "mcp_server");
        EXPECT_EQ(row.title, "Clipmoor MCP server");
        EXPECT_EQ(row.status, c.ok ? DoctorCheck::Status::ok : DoctorCheck::Status::warn);
        // The detail always ends its path with a full stop; the hint follows only on a warning.
        // The 0.1.0 differs from the session's 2.4.0, so a mix-up of the two would show.
        EXPECT_EQ(row.detail, "clipmoor-mcp 0.1.0 at " + c.path + "." + (c.ok ? "" : std::string(moveHint)));
        // Even a misplaced server is only a warning and carries no error.
        EXPECT_FALSE(row.error);
    }

    // A Linux desktop's applications folder is usually the home's: the row follows it.
    FakeToolCaller app;
    const std::string home = "/home/me/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp";
    MCPSession inHome(
        app, FakeEnvironment().checks(),
        MCPSession::Options{
            .serverVersion = "2.4.0", .arguments = {home}, .applicationsFolder = "/home/me/Applications"});
    EXPECT_EQ(inHome.serverCheck().status, DoctorCheck::Status::ok);
    // The reverse case: the configured folder replaces /Applications instead of adding to it, so
    // the usual path now gets the hint, with the home's path in it.
    MCPSession elsewhere(app, FakeEnvironment().checks(),
                         MCPSession::Options{.serverVersion = "2.4.0",
                                             .arguments = {std::string(installedPath)},
                                             .applicationsFolder = "/home/me/Applications"});
    EXPECT_EQ(elsewhere.serverCheck().detail, "clipmoor-mcp 0.1.0 at " + std::string(installedPath) +
                                                  ". The MCP command should be " + home +
                                                  ", so it updates together with the app.");
}

// Each test gets a fresh fixture, so the recorded calls start empty. The server's path is the
// installed one, which keeps its own row ok.
class DoctorTest : public ::testing::Test {
  protected:
    FakeToolCaller app;
    FakeEnvironment environment;
    // Must stay below app and environment, since members are initialised in declaration order. The
    // session uses this same app object, so a test can change app.answer later;
    // environment.answers is copied by checks(), so later additions would not reach it.
    MCPSession session{app, environment.checks(),
                       MCPSession::Options{"2.4.0", false, std::nullopt, {std::string(installedPath)}}};

    void appFailsWith(const std::string& code) {
        // The code is captured by value because the lambda outlives the call. The return type is
        // spelled out because a body that only throws would be deduced as void, which does not fit
        // the answer's type.
        app.answer = [code](const std::string&, const JSONValue&) -> JSONValue {
            throw ToolError(code, "The app says no.");
        };
    }
};

// Faults: the server's row appended instead of put first, the app's rows or verdict rewritten, a
// report without an array of checks not getting the server's row.
TEST_F(DoctorTest, PutsTheServerRowInFrontOfTheAppReport) {
    struct Case {
        std::string name;
        std::string appReport;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        {"three checks",
         R"({"ok":false,"summary":"1 problem(s): AXe.","next":"x","checks":[{"id":"macos"},{"id":"axe"},)"
         R"({"id":"permissions"}]})",
         {"mcp_server", "macos", "axe", "permissions"}},
        {"no checks", R"({"ok":true,"summary":"All checks passed: ready to film."})", {"mcp_server"}},
        {"checks not a list", R"({"ok":true,"checks":{"id":"macos"}})", {"mcp_server"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue appReport = JSONValue::parse(c.appReport);
        // The report is captured by reference and lives for one iteration, so a new answer must be
        // set before any later call to the app.
        app.answer = [&appReport](const std::string&, const JSONValue&) { return appReport; };
        JSONValue result = doctorCall(session, JSONValue::parse(R"({"platform":"macos"})"));
        EXPECT_EQ(*result.get("isError"), JSONValue(false));
        JSONValue report = resultJSON(result);
        EXPECT_EQ(rowIds(report), c.ids);
        // Both sides get the same value for checks, so this compares everything else: ok, summary
        // and next must be as the app wrote them.
        EXPECT_EQ(report.setting("checks", std::nullopt), appReport.setting("checks", std::nullopt));
        EXPECT_EQ((*report.get("checks")->asArray())[0], session.serverCheck().json());
    }
    EXPECT_EQ(app.calls.back().tool, "doctor");
    EXPECT_EQ(app.calls.back().arguments, JSONValue::parse(R"({"platform":"macos"})"));
    // No command line was recorded: when the app answers, the server does not run its own checks.
    EXPECT_TRUE(environment.calls().empty());

    // Anything but an object is left as the app wrote it.
    EXPECT_EQ(session.addServerCheck(JSONValue::parse("[1]")), JSONValue::parse("[1]"));
}

// Faults: an unreachable, updating or too old app answered with an error instead of the server's
// own report; the too-old app's code passed on as "unknown_tool"; a note or the app row missing.
TEST_F(DoctorTest, AnswersWithItsOwnReportWhenTheAppCannot) {
    struct Case {
        std::string appCode;
        std::string rowCode;
        std::string rowHint;
    };
    // The first three codes keep the app's code and message. An unknown_tool means the app has no
    // doctor, so the row turns it into restart_required with advice to update.
    const std::vector<Case> cases{
        {"app_unreachable", "app_unreachable", "The app says no."},
        {"updating", "updating", "The app says no."},
        {"restart_required", "restart_required", "The app says no."},
        {"unknown_tool", "restart_required",
         "The running Clipmoor app is older than this MCP server and has no doctor: update Clipmoor (it "
         "updates itself, or rebuild it: `git pull && scripts/run.sh` in its repository)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appCode);
        appFailsWith(c.appCode);
        JSONValue result = doctorCall(session, JSONValue::parse(R"({"platform":"macos"})"));
        EXPECT_EQ(*result.get("isError"), JSONValue(false));
        JSONValue report = resultJSON(result);
        EXPECT_EQ(rowIds(report), (std::vector<std::string>{"mcp_server", "app", "macos", "disk"}));
        const JSONValue& appRow = (*report.get("checks")->asArray())[1];
        EXPECT_EQ(*appRow.get("title"), JSONValue("Clipmoor app"));
        EXPECT_EQ(*appRow.get("status"), JSONValue("fail"));
        // appFailsWith gives the same message for every code, so the longer text of the last case
        // can only come from the server.
        EXPECT_EQ(*appRow.get("detail"), JSONValue(c.rowHint));
        EXPECT_EQ(*appRow.get("error")->get("code"), JSONValue(c.rowCode));
        EXPECT_EQ(*report.get("ok"), JSONValue(false));
        EXPECT_EQ(*report.get("note"), JSONValue(std::string(MCPSession::fallbackNote)));
        EXPECT_TRUE(report.get("first_fix"));
    }
}

// Fault: an app that answered with a real failure hidden behind the server's own report.
TEST_F(DoctorTest, PassesOtherAppFailuresOn) {
    for (std::string code : {"bad_request", "timeout", "internal"}) {
        SCOPED_TRACE(code);
        appFailsWith(code);
        JSONValue result = doctorCall(session, JSONValue(JSONValue::Object{}));
        EXPECT_EQ(*result.get("isError"), JSONValue(true));
        EXPECT_EQ(*resultJSON(result).get("code"), JSONValue(code));
    }
    // None of these failures may start the server's own checks.
    EXPECT_TRUE(environment.calls().empty());
}

// Faults: the platform read loosely (any value but the string "macos" must run the iOS checks),
// the checks run on the request thread.
TEST_F(DoctorTest, FallbackRunsTheIOSChecksUnlessAskedForMacOS) {
    struct Case {
        std::string arguments;
        bool ios;
    };
    const std::vector<Case> cases{
        {R"({"platform":"macos"})", false}, {"{}", true},
        {R"({"platform":"ios"})", true},    {R"({"platform":"MacOS"})", true},
        {R"({"platform":1})", true},        {"[]", true},
    };
    appFailsWith("app_unreachable");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The record grows over the whole loop, so each case compares with the size before it
        // instead of expecting an empty list.
        const std::size_t before = environment.calls().size();
        JSONValue report = resultJSON(doctorCall(session, JSONValue::parse(c.arguments)));
        EXPECT_EQ(environment.calls().size() > before, c.ios);
        // The iOS run adds xcode and simulator between macos and disk.
        const std::vector<std::string> ids =
            c.ios ? std::vector<std::string>{"mcp_server", "app", "macos", "xcode", "simulator", "disk"}
                  : std::vector<std::string>{"mcp_server", "app", "macos", "disk"};
        EXPECT_EQ(rowIds(report), ids);
    }
    // Holds one id per recorded command. This test's thread made the tool calls, so its id must
    // not be among them.
    for (std::thread::id thread : environment.threads())
        EXPECT_NE(thread, std::this_thread::get_id());

    // No arguments at all count as an empty object.
    const std::size_t before = environment.calls().size();
    session.callTool(JSONValue::object({{"name", "doctor"}}));
    EXPECT_EQ(app.calls.back().arguments, JSONValue(JSONValue::Object{}));
    EXPECT_GT(environment.calls().size(), before);
}

// Fault: a failure inside the environment checks escaping the worker and ending the server.
TEST(DoctorFallbackFailureTest, AChecksFailureBecomesAnErrorResult) {
    FakeToolCaller app;
    app.answer = [](const std::string&, const JSONValue&) -> JSONValue {
        throw ToolError("app_unreachable", "No app.");
    };
    // The fake is a temporary, but its checks share ownership of the record and stay usable after
    // it is gone.
    EnvironmentChecks checks = FakeEnvironment().checks();
    // Throws a plain runtime_error, not a ToolError, so the result has to fall back to the code
    // "internal" with the exception's own text.
    checks.runCommand = [](const std::string&, const std::vector<std::string>&,
                           double) -> std::optional<Shell::Result> {
        throw std::runtime_error("runner broke");
    };
    MCPSession session(app, checks, MCPSession::Options{});
    // The empty arguments matter: they select the iOS checks, which run commands and so reach the
    // throwing runner. With "macos" no command is run.
    JSONValue result = doctorCall(session, JSONValue(JSONValue::Object{}));
    EXPECT_EQ(*result.get("isError"), JSONValue(true));
    JSONValue error = resultJSON(result);
    EXPECT_EQ(*error.get("code"), JSONValue("internal"));
    EXPECT_EQ(*error.get("message"), JSONValue("runner broke"));
}

// Faults: the server's checks looking for Xcode in the wrong folders or ignoring the applications
// folder override, or checking the wrong volume.
TEST(ServerEnvironmentTest, ChecksTheApplicationsFoldersAndTheHomeVolume) {
    EnvironmentChecks plain = HelperRuntime::makeEnvironmentChecks({{"HOME", "/home/dev"}});
    EXPECT_EQ(plain.applicationsFolders,
              (std::vector<std::string>{"/Applications", "/home/dev/Applications"}));
    EXPECT_EQ(plain.diskPaths, std::vector<std::string>{"/home/dev"});
    EXPECT_TRUE(plain.network);

    EnvironmentChecks moved = HelperRuntime::makeEnvironmentChecks(
        {{"HOME", "/home/dev"}, {"CLIPMOOR_APPLICATIONS_DIR", "/opt/apps"}});
    // The override takes the place of /Applications only; the folder under HOME stays second in
    // the list.
    EXPECT_EQ(moved.applicationsFolders, (std::vector<std::string>{"/opt/apps", "/home/dev/Applications"}));
}

}  // namespace
}  // namespace clipmoor
