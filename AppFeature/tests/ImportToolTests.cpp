/*
 * Runs the import tool from JSON arguments to either a JSON answer or a thrown ToolError, inside a
 * temporary home folder. Without a path the tool lists the recordings it finds under that home.
 * With one it checks the platform first, then resolves the path and looks for the file, and the
 * refusal tests hold it to that order. Path resolving, step lines and the length estimate are
 * static functions, so the later tests call them directly and need no fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "AppFeature/ImportTool.h"
#include "DemoCore/documents/TakeLog.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order and destroyed in reverse, so home, pool and clock must
// stay above tool, whose dependencies are made from them.
class ImportToolTests : public ::testing::Test {
  protected:
    testing::TemporaryFolder home{"import-tool"};
    BlockingPool pool{1};
    SystemClock clock;
    ImportTool tool{
        ImportTool::Dependencies{.library = ProjectLibrary(home / "Videos/Clipmoor"),
                                 .pool = pool,
                                 .clock = clock,
                                 .home = home.path(),
                                 .recordingFolders = ImportTool::recordingFolders(home / "Videos"),
                                 .estimate = ImportTool::estimateSeconds}};

    // Hands back the caught error so a test can check its code and hint. ADD_FAILURE marks the
    // test failed but does not leave the function, so the caller's checks then run against an
    // empty ToolError.
    ToolError refusal(const JSONValue& arguments, const std::optional<std::string>& cwd = {}) {
        try {
            tool.run(arguments, cwd);
        } catch (const ToolError& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return {};
    }
};

TEST_F(ImportToolTests, WithoutAPathListsRecordingsAndChecksNothingElse) {
    // An unsupported platform, a missing path and an empty one all list.
    for (const JSONValue& arguments : {JSONValue(), JSONValue::object({{"path", ""}}),
                                       JSONValue::object({{"platform", "android"}, {"keep_idle", true}})}) {
        const JSONValue answer = tool.run(arguments, std::nullopt);
        EXPECT_EQ(answer.get("ok")->boolValue(), true);
        EXPECT_TRUE(answer.get("recordings")->asArray()->empty());
        EXPECT_EQ(answer.get("next")->stringValue(),
                  "No recordings in ~/Videos/Vireo MCP or ~/Videos: ask the user for the file (Simulator and "
                  "QuickTime often save to the Desktop).");
    }

    fs::create_directories(home / "Videos/Vireo MCP");
    std::ofstream(home / "Videos/Vireo MCP/demo.mov") << std::string(1'234'567, 'x');
    std::ofstream(home / "Videos/notes.txt") << "not a movie";
    const JSONValue answer = tool.run(JSONValue::Object{}, std::nullopt);
    const auto* recordings = answer.get("recordings")->asArray();
    // notes.txt lies in ~/Videos, which is searched too, so a count of one also shows that it was
    // filtered out. The assertion must stop the test here, because the next lines index the first
    // element.
    ASSERT_EQ(recordings->size(), 1u);
    EXPECT_EQ((*recordings)[0].get("path")->stringValue(), (home / "Videos/Vireo MCP/demo.mov").string());
    // Rounded to one decimal: 1,234,567 bytes become 1.2.
    EXPECT_EQ((*recordings)[0].get("mb")->numberValue(), 1.2);
    // The file is written during the test, so only the shape of its UTC time can be checked, not
    // its value.
    EXPECT_THAT(*(*recordings)[0].get("modified")->stringValue(),
                ::testing::MatchesRegex("20..-..-..T..:..:..Z"));
    EXPECT_EQ(
        answer.get("next")->stringValue(),
        "Call import_video again with the `path` the user means (for a Desktop file, ask for its path).");
}

TEST_F(ImportToolTests, RefusalsBeforeAndFromTheImporter) {
    // The platform is checked before any file is looked at, and case matters.
    ToolError error = refusal(JSONValue::object({{"path", "/nowhere/clip.mov"}, {"platform", "iOS"}}));
    EXPECT_EQ(error.code, "bad_request");
    EXPECT_EQ(error.hint, "platform must be ios or macos.");
    // A path of the wrong type is refused, unlike an empty or missing one, which falls back to the
    // listing.
    error = refusal(JSONValue::object({{"path", 42}}));
    EXPECT_EQ(error.code, "bad_request");
    EXPECT_THAT(error.hint, ::testing::StartsWith("Invalid argument path"));
    error = refusal(JSONValue::object({{"path", "clips/demo.mov"}}), "/work/app");
    EXPECT_EQ(error.code, "not_found");
    EXPECT_EQ(error.hint, "No file at /work/app/clips/demo.mov.");
    // The hint names the path after the tilde was replaced by the fixture's home, not the text the
    // caller sent.
    error = refusal(JSONValue::object({{"path", "~/Desktop/clip.avi"}}));
    EXPECT_EQ(error.code, "not_found");
    EXPECT_EQ(error.hint, "No file at " + (home / "Desktop/clip.avi").string() + ".");
}

// A relative path joins the working folder, or home when that folder is absent or empty. Absolute
// and `~/` paths ignore the working folder. `~other` is not expanded: it counts as an ordinary
// relative name and becomes /w/~other/a.mov.
TEST(ImportToolPaths, TildeWorkingFolderAndHome) {
    const fs::path home = "/home/me";
    struct Case {
        std::string path;
        std::optional<std::string> cwd;
        std::string resolved;
    } cases[] = {
        {"clips/demo.mov", "/Users/me/app", "/Users/me/app/clips/demo.mov"},
        {"clips/demo.mov", std::nullopt, "/home/me/clips/demo.mov"},
        {"clips/demo.mov", "", "/home/me/clips/demo.mov"},
        {"~/Desktop/a.mov", "/elsewhere", "/home/me/Desktop/a.mov"},
        {"/abs/a.mov", "/elsewhere", "/abs/a.mov"},
        {"~other/a.mov", "/w", "/w/~other/a.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ImportTool::resolvePath(c.path, c.cwd, home), fs::path(c.resolved));
    }
}

TEST(ImportToolSteps, StepLinesAndEstimate) {
    const auto step = [](std::int64_t index, double t, std::optional<double> end,
                         std::optional<std::string> note) {
        TakeStep s;
        s.index = index;
        s.tMs = t;
        s.endMs = end;
        s.note = std::move(note);
        return s;
    };
    // The line shows the index plus one and both times in seconds with one decimal, so index 4
    // from 1234 to 2345 ms gives "5. 1.2-2.3 s ". A missing end repeats the start, the "imported:
    // " prefix is dropped, and a missing note leaves the trailing space.
    struct Case {
        TakeStep step;
        std::string line;
    } cases[] = {
        {step(2, 1500, std::nullopt, "imported: scroll"), "3. 1.5-1.5 s scroll"},
        {step(0, 0, 7000, "imported: transition"), "1. 0.0-7.0 s transition"},
        {step(4, 1234, 2345, std::nullopt), "5. 1.2-2.3 s "},
        {step(9, 100, 200, "kept"), "10. 0.1-0.2 s kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportTool::stepLine(c.step), c.line);

    TakeLog log;
    log.durationMs = 12340;
    // A take without steps has nothing to cut: its whole length.
    EXPECT_DOUBLE_EQ(ImportTool::estimateSeconds(log), 12.34);
}

}  // namespace
}  // namespace clipmoor
