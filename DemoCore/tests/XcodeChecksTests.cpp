/*
 * Checks which Xcode installations the environment checks find and which doctor rows they build
 * from them. Most tests create a temporary folder of made-up bundles, script the answers of a fake
 * toolchain and compare the rows, errors and fix steps that come back. The scripted answers follow
 * the order of the commands: the selected developer folder, the xcodebuild version, then the
 * first-launch status, and a bad answer can end that chain early. The last test uses the default
 * tool paths of the machine instead, and skips itself where xcode-select exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/IOSTools.h"
#include "DoctorTestSupport.h"

namespace clipmoor {
namespace {

using Status = DoctorCheck::Status;
using namespace doctortest;

// Joins id and status into strings such as "xcode:ok", so that one vector comparison covers which
// rows exist, their order and their outcome.
std::vector<std::string> xcodeCheckIds(const std::vector<DoctorCheck>& rows) {
    std::vector<std::string> ids;
    for (const DoctorCheck& row : rows)
        ids.push_back(row.id + ":" + std::string(json::toString(row.status)));
    return ids;
}

// Catches a listing that is recursive, case-insensitive or keeps non-bundles, a wrong preference
// order, and a missing folder that raises instead of contributing nothing.
TEST(XcodeDiscoveryTests, ListsXcodeBundlesPreferredFirst) {
    DoctorFolder root;
    fs::path applications = root.path() / "Applications";
    fs::path home = root.path() / "home/Applications";
    // Two of the five names should be listed. On a case-sensitive volume "xcode.app" is a folder
    // of its own that must be left out, and "Tools/Xcode.app" lies one level too deep for a
    // listing that does not recurse.
    makeBundles(applications,
                {"Xcode-beta.app", "Xcode.app", "xcode.app", "Xcode.app.zip", "Tools/Xcode.app"});
    makeBundles(home, {"Xcode.app", "Xcode_26.1.app"});

    std::vector<std::string> listed = EnvironmentChecks::xcodeApps(applications.string());
    // Sorted here because the order of this listing is not what is being tested; the preference
    // order is checked on installedXcodes below. "Xcode-beta.app" comes first since "-" sorts
    // before ".".
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{(applications / "Xcode-beta.app").string(),
                                                (applications / "Xcode.app").string()}));
    EXPECT_TRUE(EnvironmentChecks::xcodeApps((root.path() / "missing").string()).empty());

    // The home folder is passed first on purpose: a result that merely followed the order of the
    // folders would put its Xcode.app ahead and fail. The missing folder between the two must not
    // stop the search before the last one.
    EnvironmentChecks checks(EnvironmentChecks::defaultRun, {26, 0, 0},
                             {home.string(), (root.path() / "missing").string(), applications.string()}, {});
    // Both Xcode.app first (smaller full path first), then the rest by plain string order: "-" < "_".
    std::vector<std::string> expected{(applications / "Xcode.app").string(), (home / "Xcode.app").string(),
                                      (applications / "Xcode-beta.app").string(),
                                      (home / "Xcode_26.1.app").string()};
    EXPECT_EQ(checks.installedXcodes(), expected);

    // Replacing the folders after construction takes effect on the next call. Two bundles in the
    // folder, listed twice, make 4.
    checks.applicationsFolders = {applications.string(), applications.string()};
    EXPECT_EQ(checks.installedXcodes().size(), 4u) << "a folder given twice lists its bundles twice";
}

// One scenario of the table test. The cases fill it by position, so a new or moved field means
// changing each case.
struct XcodeCase {
    std::string name;
    // Answers by position: xcode-select -p, xcodebuild -version, -checkFirstLaunchStatus. Trailing
    // ones are left out where the chain should end before reaching them.
    Scenario scenario;
    std::vector<std::string> bundles;                // in <temp>/Applications
    // An empty map keeps the environment that checksWith set up.
    std::map<std::string, std::string> environment;  // replaces processEnvironment
    std::vector<std::string> rows;                   // id:status
    // Without a value, the case expects no failing row and no error on any row, skipped ones
    // included.
    std::optional<std::string> code;                 // of the first failing row
    // Must be set whenever code is, because the loop dereferences it without a check.
    std::optional<std::string> hint;                 // of the first failing row (placeholders below)
    std::vector<std::string> calls;                  // commands that ran, in order
};

// "<apps>" stands for the temporary applications folder, "<clt>" for the Command Line Tools.
std::string expand(std::string text, const std::string& apps) {
    // Searches from the start again after each replacement, so the loop ends only if the inserted
    // path does not itself contain "<apps>". The 6 is the length of the placeholder.
    for (std::size_t at; (at = text.find("<apps>")) != std::string::npos;)
        text.replace(at, 6, apps);
    return text;
}

const std::string clt = "/Library/Developer/CommandLineTools";
// The two lines come back joined in the detail of the xcode row: "Xcode 26.0.1, Build version
// 17A400".
const Answer version = Answer::printing("Xcode 26.0.1\nBuild version 17A400\n");
const std::string licenceText =
    "You have not agreed to the Xcode license agreements. You must agree to both license agreements below in "
    "order to use Xcode.\nPlease run 'sudo xcodebuild -license' from within a Terminal window to review and "
    "agree to the Xcode and Apple SDKs license.";

// Catches each outcome of the Xcode rows from a table of fake toolchains: the wrong code or hint,
// commands that run when they must not, and a first-launch check that could not run reported as ok.
TEST(XcodeChecksTests, RowsFollowTheFakeToolchain) {
    // Keeps the placeholder because the temporary folder differs per case and does not exist yet;
    // the loop below fills it in. The line ends in a newline, as a command's output does, and the
    // expected paths do not.
    const std::string selectApps = "<apps>/Xcode.app/Contents/Developer\n";
    // The rows and calls shrink together. A failing version command leaves a single row and two
    // commands, so first launch is never asked about. With no bundle to be found, the chain stops
    // before xcodebuild and the code is xcode_missing; with a bundle present but the wrong folder
    // selected it is xcode_select_clt. A failing xcode-select is not final by itself: with a
    // bundle present, xcodebuild still gets to answer.
    std::vector<XcodeCase> cases{
        {"healthy",
         {Answer::printing(selectApps), version, Answer::printing("")},
         {"Xcode.app"},
         {},
         {"xcode:ok", "xcode_license:ok", "xcode_first_launch:ok"},
         std::nullopt,
         std::nullopt,
         {"xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus"}},
        {"no xcode-select, no Xcode",
         {},
         {},
         {},
         {"xcode:fail"},
         "xcode_missing",
         "Xcode is not installed.",
         {}},
        {"xcode-select fails, an Xcode exists: xcodebuild decides",
         {Answer::failing(2, "xcode-select: error: unable to get active developer directory"), version,
          Answer::printing("")},
         {"Xcode.app"},
         {},
         {"xcode:ok", "xcode_license:ok", "xcode_first_launch:ok"},
         std::nullopt,
         std::nullopt,
         {"xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus"}},
        {"Command Line Tools only",
         {Answer::printing(clt + "\n")},
         {},
         {},
         {"xcode:fail"},
         "xcode_missing",
         "Xcode is not installed (only the Command Line Tools found).",
         {"xcode-select -p"}},
        {"deleted developer folder, no Xcode",
         {Answer::printing("/Applications/Gone.app/Contents/Developer\n")},
         {},
         {},
         {"xcode:fail"},
         "xcode_missing",
         "Xcode is not installed (only a missing developer directory "
         "/Applications/Gone.app/Contents/Developer "
         "found).",
         {"xcode-select -p"}},
        {"Command Line Tools selected, Xcode installed",
         {Answer::printing(clt + "\n")},
         {"Xcode.app"},
         {},
         {"xcode:fail"},
         "xcode_select_clt",
         "Xcode is installed (<apps>/Xcode.app) but the selected developer directory is the Command Line "
         "Tools "
         "(/Library/Developer/CommandLineTools).",
         {"xcode-select -p"}},
        {"DEVELOPER_DIR names a removed Xcode",
         {Answer::printing("/Applications/Gone.app/Contents/Developer\n")},
         {"Xcode.app"},
         {{"DEVELOPER_DIR", "/Applications/Gone.app/Contents/Developer"}},
         {"xcode:fail"},
         "xcode_select_clt",
         "DEVELOPER_DIR=/Applications/Gone.app/Contents/Developer is set for Clipmoor and does not exist. "
         "Xcode is "
         "installed at <apps>/Xcode.app.",
         {"xcode-select -p"}},
        {"licence not accepted",
         {Answer::printing(selectApps), Answer::failing(69, licenceText)},
         {"Xcode.app"},
         {},
         {"xcode_license:fail"},
         "xcode_license",
         "The Xcode license has not been accepted.",
         {"xcode-select -p", "xcrun xcodebuild -version"}},
        {"xcodebuild needs Xcode",
         {Answer::failing(1, "", ""),
          Answer::failing(1,
                          "xcode-select: error: tool 'xcodebuild' requires Xcode, "
                          "but active developer directory is a command line "
                          "tools instance")},
         {"Xcode.app"},
         {},
         {"xcode:fail"},
         "xcode_select_clt",
         "xcodebuild needs Xcode, but the Command Line Tools are selected.",
         {"xcode-select -p", "xcrun xcodebuild -version"}},
        {"xcodebuild fails otherwise",
         {Answer::printing(selectApps), Answer::failing(1, "  dyld: Library not loaded: DVTFoundation  \n")},
         {"Xcode.app"},
         {},
         {"xcode:fail"},
         "xcode_broken",
         "xcodebuild -version failed: dyld: Library not loaded: DVTFoundation",
         {"xcode-select -p", "xcrun xcodebuild -version"}},
        {"xcodebuild hangs",
         {Answer::printing(selectApps), Answer::hanging()},
         {"Xcode.app"},
         {},
         {"xcode:fail"},
         "xcode_broken",
         "xcodebuild -version did not finish within 30 s.",
         {"xcode-select -p", "xcrun xcodebuild -version"}},
        {"first launch not done",
         {Answer::printing(selectApps), version, Answer::failing(69, "")},
         {"Xcode.app"},
         {},
         {"xcode:ok", "xcode_license:ok", "xcode_first_launch:fail"},
         "xcode_first_launch",
         "Xcode's first-launch components are not installed (xcodebuild -checkFirstLaunchStatus exited 69).",
         {"xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus"}},
        {"first launch check hangs: skipped, never ok",
         {Answer::printing(selectApps), version, Answer::hanging()},
         {"Xcode.app"},
         {},
         {"xcode:ok", "xcode_license:ok", "xcode_first_launch:skip"},
         std::nullopt,
         std::nullopt,
         {"xcode-select -p", "xcrun xcodebuild -version", "xcrun xcodebuild -checkFirstLaunchStatus"}},
    };
    for (const XcodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so that bundles of one case cannot be found by the next.
        DoctorFolder root;
        std::string apps = (root.path() / "Applications").string();
        makeBundles(apps, c.bundles);
        // Copied because the table is const and the answer is about to be rewritten with the real
        // folder.
        Scenario scenario = c.scenario;
        // Scenarios without an xcode-select answer have nothing to expand.
        if (scenario.xcodeSelect)
            scenario.xcodeSelect->out = expand(scenario.xcodeSelect->out, apps);
        FakeToolchain toolchain(scenario);
        EnvironmentChecks checks = checksWith(toolchain, {apps});
        if (!c.environment.empty())
            checks.processEnvironment = c.environment;

        // Has to run before calls() is read, since the commands are recorded while the checks run.
        std::vector<DoctorCheck> rows = checks.xcodeChecks();
        EXPECT_EQ(xcodeCheckIds(rows), c.rows);
        // Compares order as well as content, so an extra, missing or early command fails the case
        // even if the rows are right.
        EXPECT_EQ(toolchain.calls(), c.calls);
        auto failed =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.status == Status::fail; });
        // Cases that expect no failure end here; the assertions below need a failing row to look
        // at.
        if (!c.code) {
            EXPECT_EQ(failed, rows.end());
            for (const DoctorCheck& row : rows)
                EXPECT_EQ(row.error, std::nullopt) << row.id;
            continue;
        }
        // An ASSERT leaves the whole test, so the remaining cases do not run, but the end iterator
        // and an empty error are never dereferenced.
        ASSERT_NE(failed, rows.end());
        ASSERT_TRUE(failed->error);
        EXPECT_EQ(failed->error->code, *c.code);
        EXPECT_EQ(failed->error->hint, expand(*c.hint, apps));
        // The row's detail repeats the hint word for word, so both places tell the same story.
        EXPECT_EQ(failed->detail, failed->error->hint);
    }
}

// Catches details that lose the selected folder or the bundles, and a licence cause or broken hint
// cut at the wrong end.
TEST(XcodeChecksTests, DetailsAndLongOutputs) {
    DoctorFolder root;
    std::string apps = (root.path() / "Applications").string();
    makeBundles(apps, {"Xcode.app"});
    // 9 + 400 + 3 = 412 characters, which is longer than the 300 that are kept.
    std::string longLicence = "License: " + std::string(400, 'a') + "END";
    std::string developer = apps + "/Xcode.app/Contents/Developer";
    FakeToolchain licence({Answer::printing(developer + "\n"), Answer::failing(69, "", longLicence)});
    DoctorCheck row = checksWith(licence, {apps}).xcodeChecks().front();
    // The licence cause keeps the beginning: "License: " and 291 letters, with END cut off.
    EXPECT_EQ(row.error->cause, longLicence.substr(0, 300));
    EXPECT_EQ(row.error->details,
              JSONValue::object(
                  {{"developer_dir", developer}, {"installed", JSONValue::array({apps + "/Xcode.app"})}}));

    // START and 400 letters make 405 characters. Here the end is kept, so the last 300 are all "b"
    // and START is gone, the opposite of the licence cause above.
    FakeToolchain broken({std::nullopt, Answer::failing(1, "START" + std::string(400, 'b'))});
    row = checksWith(broken, {apps}).xcodeChecks().front();
    EXPECT_EQ(row.error->hint, "xcodebuild -version failed: " + std::string(300, 'b'));
    // The key stays present with a default JSON value when the selected folder is unknown; a
    // missing key would break the dereference.
    EXPECT_EQ(*row.error->details->get("developer_dir"), JSONValue());

    FakeToolchain missing({});
    row = checksWith(missing, {(root.path() / "none").string()}).xcodeChecks().front();
    // With nothing found, "installed" is an empty array rather than an absent key, so the shape of
    // the details stays the same.
    EXPECT_EQ(row.error->details, JSONValue::object({{"developer_dir", JSONValue()},
                                                     {"installed", JSONValue(JSONValue::Array{})}}));

    // An unreadable developer directory with an Xcode present: the detail says where is unknown.
    FakeToolchain unknown({std::nullopt, version, Answer::printing("")});
    EXPECT_EQ(checksWith(unknown, {apps}).xcodeChecks().front().detail,
              "Xcode 26.0.1, Build version 17A400 at ?.");
}

// Catches a selection fix whose shell command carries the bundle path unquoted (a folder name with
// a space or a quote would change what the user runs), and the wrong fix for a DEVELOPER_DIR override.
TEST(XcodeChecksTests, SelectionFixesQuoteTheXcodePath) {
    DoctorFolder root;
    std::string apps = (root.path() / "My Apps").string();
    // Xcode.app must win although plain string order would put "Xcode's 26.app" first, since a
    // single quote sorts before a dot. The fix then names the preferred bundle.
    makeBundles(apps, {"Xcode's 26.app", "Xcode.app"});
    std::string expected = apps + "/Xcode.app/Contents/Developer";
    // The space in "My Apps" would split the path into two arguments without the quotes.
    std::string command = "sudo xcode-select --switch '" + expected + "'";

    FakeToolchain selected({Answer::printing(clt + "\n")});
    // Taken as a copy, because the rows are a temporary that is gone at the end of this statement.
    ToolError error = *checksWith(selected, {apps}).xcodeChecks().front().error;
    ASSERT_TRUE(error.fix);
    // Checked before the steps are indexed below.
    ASSERT_EQ(error.fix->size(), 3u);
    EXPECT_EQ((*error.fix)[0],
              FixStep::shell("Select Xcode (asks for the user's password; the user runs it in "
                             "Terminal).",
                             command, true));
    // The path stands unquoted here because this step is prose to read, not a command to run.
    EXPECT_EQ((*error.fix)[1],
              FixStep::info("If DEVELOPER_DIR is set in the environment, unset it or point it at " +
                            expected + "."));
    EXPECT_EQ((*error.fix)[2], FixStep::toolCall("Then run doctor again.", "doctor"));
    EXPECT_EQ(error.needsUser, true);
    EXPECT_EQ(error.retryable, std::nullopt);
    // Carries the same command as the first fix step, quotes included, so the text shown to the
    // user can be pasted as it is.
    EXPECT_EQ(error.tellUser,
              "Your Mac's developer tools point at the wrong place. Please run this in Terminal and "
              "enter your password: " +
                  command);

    // A bundle name with a single quote is quoted so that the quote stays part of the path.
    FakeToolchain onlyQuoted({Answer::printing(clt + "\n")});
    // A folder holding just the quoted name, since beside an Xcode.app it would not be the one
    // chosen.
    DoctorFolder other;
    makeBundles(other.path(), {"Xcode's 26.app"});
    ToolError quotedError = *checksWith(onlyQuoted, {other.str()}).xcodeChecks().front().error;
    // A single-quoted shell string cannot contain a single quote, so the quoting closes the
    // string, adds an escaped quote and opens it again: Xcode's becomes Xcode'\''s. The backslash
    // is doubled only for the C++ literal.
    EXPECT_EQ((*quotedError.fix)[0].command,
              "sudo xcode-select --switch '" + other.str() + "/Xcode'\\''s 26.app/Contents/Developer'");

    FakeToolchain overridden({Answer::printing(clt + "\n")});
    EnvironmentChecks checks = checksWith(overridden, {apps});
    // With the variable set, the error must blame the override: switching the selection with
    // xcode-select would not help while DEVELOPER_DIR takes precedence.
    checks.processEnvironment = {{"DEVELOPER_DIR", clt}};
    ToolError override = *checks.xcodeChecks().front().error;
    EXPECT_EQ(override.hint, "DEVELOPER_DIR=" + clt +
                                 " is set for Clipmoor and points at the Command Line Tools. "
                                 "Xcode is installed at " +
                                 apps + "/Xcode.app.");
    // The flags are the reverse of the selection error above: the first step is an edit of
    // settings instead of a sudo command, so nothing is passed on through tellUser.
    EXPECT_EQ(override.retryable, true);
    EXPECT_EQ(override.needsUser, false);
    EXPECT_EQ(override.tellUser, std::nullopt);
    ASSERT_TRUE(override.fix);
    // Compares the complete list, so a leftover xcode-select command would fail here.
    EXPECT_EQ(
        *override.fix,
        (std::vector<FixStep>{
            FixStep::editProject("Remove DEVELOPER_DIR from the Clipmoor MCP server's environment (its `env` "
                                 "in the MCP config) or your shell profile, or set it to " +
                                 expected + "."),
            FixStep::askUser("Ask the user to restart the Clipmoor MCP server (and quit Clipmoor) so the "
                             "change applies."),
            FixStep::toolCall("Then run doctor again.", "doctor")}));
}

// Catches a machine without Xcode's tools (this Linux host) sent to install Xcode instead of told
// plainly that iOS is filmed on a Mac, in the words list_targets and prepare_ios use.
TEST(XcodeChecksTests, WithoutXcodeTheDoctorSaysSo) {
    // Uses the default runner and tool paths with a folder that should not exist, so neither a
    // tool nor a bundle is found.
    EnvironmentChecks checks(EnvironmentChecks::defaultRun, {26, 0, 0}, {"/nonexistent/Applications"}, {});
    if (fs::exists(checks.tools.xcodeSelect))
        GTEST_SKIP() << "this machine has xcode-select";
    EXPECT_EQ(checks.tools.xcodeSelect, "/usr/bin/xcode-select");
    EXPECT_EQ(checks.tools.xcrun, "/usr/bin/xcrun");
    std::vector<DoctorCheck> rows = checks.xcodeChecks();
    // A single row: without Xcode there are no licence or first-launch rows.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, Status::fail);
    EXPECT_EQ(rows[0].detail, noXcodeText);
    ASSERT_TRUE(rows[0].error);
    EXPECT_EQ(rows[0].error->code, "xcode_missing");
    // Compares the whole error with the one noXcodeError builds for the same xcrun path, so that
    // its wording and fix steps cannot drift apart from the doctor's.
    EXPECT_EQ(*rows[0].error, noXcodeError("/usr/bin/xcrun"));
}

}  // namespace
}  // namespace clipmoor
