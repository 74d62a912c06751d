/*
 * Checks how the studio opens and replaces app sessions, lists Xcode projects and builds the
 * doctor's report. The fixture's provider hands out what a test queued in its list of upcoming
 * results, a driver or an error, and a scripted environment answers the questions about projects,
 * schemes, permissions and disks. A session made by one preparation lives on in the studio until a
 * later one replaces it, so the order of the prepare calls decides the ids and the errors. The
 * doctor tests compare rows by id, status and detail, and rely on the session row coming last.
 */
#include <gtest/gtest.h>

#include "DemoCore/documents/AtomicFile.h"
#include "TakeFixture.h"

namespace clipmoor::testing {
namespace {

using namespace std::chrono_literals;

// One counter serves both kinds, so the ids run ios-1, macos-2, ios-3 rather than starting again
// at 1 for the Mac. The number is taken once an app is there, which is why the failed build leaves
// no gap.
TEST_F(TakeTest, SessionIdsCountPreparationsThatGotAnAppAcrossKinds) {
    // A queued error is what the next preparation gets in place of an app.
    provider->upcoming.emplace_back(ToolError("build_failed", "The build failed."));
    EXPECT_EQ(failure("prepare_ios").code, "build_failed");
    EXPECT_FALSE(StudioTestAccess::hasSession(*studio));
    const JSONValue first = prepareApp(signInScreen());
    EXPECT_EQ(text(first, "session_id"), "ios-1") << "a failed build uses no number";
    EXPECT_EQ(text(first, "project"), "demo");
    EXPECT_EQ(first.get("screen_points")->jsonString(), "[402,874]");
    EXPECT_EQ(text(*first.get("screen"), "screen_id"), "s1");
    EXPECT_EQ(first.get("target")->jsonString(), R"({"kind":"ios"})");
    // Preparing itself relaunches the app fresh; the test made no launch_app call.
    EXPECT_EQ(driver->count("relaunch fresh"), 1u);

    auto mac = std::make_shared<FakeDriver>(clock, TargetKind::macos);
    mac->name = "Notes Pro";
    mac->show(signInScreen());
    provider->upcoming.emplace_back(mac);
    const JSONValue second = call("prepare_macos");
    EXPECT_EQ(text(second, "session_id"), "macos-2");
    EXPECT_EQ(text(second, "project"), "notes-pro") << "no project_name: the app's name";
    EXPECT_EQ(driver->count("close"), 1u) << "the old app is closed before the new one is asked for";

    auto third = std::make_shared<FakeDriver>(clock);
    EXPECT_EQ(text(prepareApp(signInScreen(), third), "session_id"), "ios-3");
    EXPECT_EQ(text(studio->status(), "session"), "ios-3");
}

TEST_F(TakeTest, APreparationWhoseProjectCannotBeRecordedClosesItsApp) {
    // A file where the project's folder belongs.
    std::filesystem::create_directories(settings.libraryRoot);
    // A plain file with the project's name stops the folder from being created, so the preparation
    // fails after the driver has been handed over.
    writeFileAtomically(settings.libraryRoot / "demo", "not a folder");
    EXPECT_ANY_THROW(prepareApp(signInScreen()));
    // With no session to own it, the app would stay open and nobody could close it later, so the
    // failing preparation has to do that itself.
    EXPECT_EQ(driver->count("close"), 1u);
    EXPECT_FALSE(StudioTestAccess::hasSession(*studio));
}

TEST_F(TakeTest, ARelaunchThatFailsKeepsTheNewSession) {
    // The failure waits for the first snapshot. The preparation on the next line gets no driver
    // and takes no snapshot, so it is still armed for the one after.
    driver->failNext("snapshot", ToolError("driver", "The app crashed."));
    EXPECT_EQ(failure("prepare_ios").code, "not_implemented") << "no driver queued yet";
    provider->upcoming.emplace_back(driver);
    EXPECT_EQ(failure("prepare_ios").code, "driver");
    // The app exists even though its first launch failed. Keeping the session lets launch_app try
    // again without another build.
    EXPECT_TRUE(StudioTestAccess::hasSession(*studio));
    const JSONValue launched = call("launch_app");
    EXPECT_EQ(launched.get("fresh")->boolValue(), false);
    EXPECT_EQ(driver->count("relaunch fresh"), 1u) << "launch_app without fresh does not reinstall";
}

TEST_F(TakeTest, AnOldSessionIdIsRefusedWithTheCurrentOne) {
    prepareApp(signInScreen());
    // The second preparation replaces ios-1 with ios-2, so the first id now names a closed
    // session.
    prepareApp(signInScreen(), std::make_shared<FakeDriver>(clock));
    // The error names the current session in the hint, in the details and in the first fix, so a
    // caller can go on without asking again.
    const ToolError error = failure("launch_app", args(R"({"session_id": "ios-1", "fresh": true})"));
    EXPECT_EQ(error.code, "not_prepared");
    EXPECT_EQ(
        error.hint,
        "Session ios-1 is closed; the current session is ios-2 (Demo). Another prepare replaced it, maybe "
        "from another agent on this computer.");
    EXPECT_EQ(error.details->jsonString(), R"({"current_session":"ios-2"})");
    ASSERT_EQ(error.fix->size(), 2u);
    EXPECT_EQ(error.fix->at(0).text,
              "If you prepared again yourself, use session_id ios-2 (or omit session_id).");
    EXPECT_EQ(error.retryable, true);
    // Screen numbers keep counting across sessions.
    EXPECT_EQ(call("observe", args(R"({"session_id": "ios-2"})")).get("screen_id")->stringValue(), "s2");
}

TEST_F(TakeTest, ListTargetsListsTwelveProjectsAndTheFoldersItCouldNotSearch) {
    // Fifteen projects are three more than the listing returns, which puts the limit of twelve to
    // the test.
    for (int i = 0; i < 15; ++i)
        scripted->projects.push_back({"/work/App" + std::to_string(i) + ".xcodeproj", "project"});
    // Only App0 has an answer; the other projects stand for a scheme listing that fails and must
    // not make the whole call fail.
    scripted->schemeLists["/work/App0.xcodeproj"] = {"App", "AppTests"};
    scripted->unsearched = {root / "home/Desktop", root / "home/Documents"};
    provider->inventoryAnswer = args(R"({"ios_runtimes": ["26.0"]})");
    const std::string home = (root / "home").string();
    // The path is taken relative to the caller's working directory and then normalised:
    // home/Work/../Other/./x/.. becomes home/Other.
    const JSONValue listed = studio->handle("list_targets", args(R"({"path": "../Other/./x/.."})"),
                                            home + "/Work", StudioCaller{7, "agent"});
    EXPECT_EQ(text(listed, "searched"), home + "/Other");
    const JSONValue::Array& projects = *listed.get("xcode_projects")->asArray();
    ASSERT_EQ(projects.size(), 12u);
    EXPECT_EQ(projects[0].jsonString(),
              R"({"kind":"project","path":"/work/App0.xcodeproj","schemes":["App","AppTests"]})");
    EXPECT_EQ(projects[1].get("schemes")->jsonString(), "[]") << "a failed listing is an empty list";
    EXPECT_EQ(scripted->listed.size(), 12u) << "projects past the twelfth are not listed";
    EXPECT_EQ(listed.get("inventory")->jsonString(), R"({"ios_runtimes":["26.0"]})");
    EXPECT_EQ(listed.get("session")->jsonString(), "null");
    EXPECT_EQ(text(listed, "library"), settings.libraryRoot.string());
    EXPECT_EQ(text(listed, "note"),
              "Not searched (this user may not read them, or they did not answer in time): Desktop, "
              "Documents. If the project is "
              "in one of them, call list_targets with `path` set to its folder.");

    prepareApp(signInScreen());
    scripted->unsearched.clear();
    // With neither a path nor a working directory the search falls back to the home folder. The
    // session's owner is null, so merely listing targets does not make caller 8 its owner.
    const JSONValue again = call("list_targets", JSONValue::Object{}, StudioCaller{8, "other"});
    EXPECT_EQ(text(again, "searched"), home);
    EXPECT_EQ(again.get("session")->jsonString(),
              R"({"app":"Demo","kind":"ios","owner":null,"session_id":"ios-1"})");
    // The note is left out altogether when no folder was skipped.
    EXPECT_FALSE(again.get("note"));
}

// Flattens each row to "id:status", so one comparison covers which rows came, in what order and
// with what result. The status goes through its JSON form; "?" marks one that does not encode to a
// string.
std::vector<std::string> rowsOf(const std::vector<DoctorCheck>& rows) {
    std::vector<std::string> found;
    for (const DoctorCheck& row : rows)
        found.push_back(row.id + ":" + json::encode(row.status).stringValue().value_or("?"));
    return found;
}

TEST_F(TakeTest, DoctorRowsFollowThePlatform) {
    // The same failing check is used for every platform below. Its weight depends on the platform:
    // a warning when both are checked, skipped for iOS, a failure for macOS.
    scripted->permissions = DoctorCheck::failing(
        "permissions", "Accessibility and Screen Recording",
        ToolError("permission_missing", "Clipmoor is missing the macOS permission Accessibility."), false);
    struct Case {
        const char* arguments;
        std::vector<std::string> rows;
        std::string permissionsDetail;
    } cases[] = {
        {"{}",
         {"macos:ok", "xcode:ok", "disk:ok", "folders:ok", "axe:ok", "permissions:warn", "displays:ok",
          "session:ok"},
         "Needed for Mac takes only. Clipmoor is missing the macOS permission Accessibility."},
        {R"({"platform": "ios"})",
         {"macos:ok", "xcode:ok", "disk:ok", "folders:ok", "axe:ok", "permissions:skip", "session:ok"},
         "Not needed for iOS takes. Clipmoor is missing the macOS permission Accessibility."},
        {R"({"platform": "macos"})",
         {"macos:ok", "disk:ok", "folders:ok", "permissions:fail", "displays:ok", "session:ok"},
         "Clipmoor is missing the macOS permission Accessibility."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::vector<DoctorCheck> rows = studio->doctor(args(c.arguments), std::nullopt);
        EXPECT_EQ(rowsOf(rows), c.rows);
        const auto permissions = std::find_if(rows.begin(), rows.end(),
                                              [](const DoctorCheck& row) { return row.id == "permissions"; });
        EXPECT_EQ(permissions->detail, c.permissionsDetail);
        EXPECT_EQ(permissions->error->code, "permission_missing") << "the error stays attached";
    }
    // The disk check covers the places where takes and builds put their data: the build cache, the
    // library and the simulator folder under the home folder.
    EXPECT_EQ(scripted->diskPaths,
              (std::vector<std::filesystem::path>{settings.derivedDataRoot, settings.libraryRoot,
                                                  root / "home/Library/Developer/CoreSimulator"}));
    // The value is compared exactly, so "iOS" is refused just like a platform that does not exist.
    for (const char* platform : {"android", "iOS"}) {
        try {
            studio->doctor(JSONValue::object({{"platform", JSONValue(platform)}}), std::nullopt);
            ADD_FAILURE() << platform;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.hint, "platform must be ios, macos or all.");
        }
    }
    // The studio answers "doctor" itself with a report of these rows.
    EXPECT_TRUE(call("doctor", args(R"({"platform": "macos"})")).get("checks"));
}

TEST_F(TakeTest, DoctorProjectAndSessionRows) {
    scripted->schemeLists[(root / "home/App/App.xcodeproj").string()] = {"A", "B"};
    std::vector<DoctorCheck> rows =
        studio->doctor(args(R"({"project": "App/../App/App.xcodeproj"})"), (root / "home").string());
    // The session row is last, so the project row is the one before it.
    const DoctorCheck& project = rows[rows.size() - 2];
    EXPECT_EQ(project.id, "project");
    EXPECT_EQ(project.detail, (root / "home/App/App.xcodeproj").string() + ": schemes A, B.");
    // With no scheme in the arguments the first one listed is used.
    EXPECT_EQ(scripted->checkedScheme, "A");
    EXPECT_FALSE(scripted->checkedAgainst) << "a scheme taken from the listing is not checked against it";

    // C is not among the listed A and B. The failure stays inside the project row, and the session
    // row still follows it.
    rows =
        studio->doctor(args(R"({"project": "App/App.xcodeproj", "scheme": "C"})"), (root / "home").string());
    EXPECT_EQ(rows[rows.size() - 2].status, DoctorCheck::Status::fail);
    EXPECT_EQ(rows[rows.size() - 2].error->code, "scheme_not_found");
    EXPECT_EQ(rows.back().detail, "No app prepared.");

    alive = {1};
    prepareApp(signInScreen());
    // The preparation names no caller, so it is this observe call that gives the session the name
    // shown in the row.
    studio->handle("observe", JSONValue::Object{}, std::nullopt, StudioCaller{1, "Claude Code"});
    nextRecorder();
    const std::string takeId = text(call("start_take", args(R"({"title": "T"})")), "take_id");
    EXPECT_EQ(studio->doctor(JSONValue::Object{}, std::nullopt).back().detail,
              "Session ios-1 (Demo, prepared by Claude Code), take " + takeId + " recording.");
}

TEST_F(TakeTest, FolderRowNamesTheFirstUnreadableFolder) {
    std::filesystem::create_directories(settings.libraryRoot);
    std::filesystem::create_directories(settings.derivedDataRoot);
    std::vector<std::string> probed;
    // The probe returns an errno value, 0 for a readable folder. Denying just the build cache puts
    // the failure in the middle of the three folders, so a check that stopped early would show up
    // in the count below.
    FolderAccess folders(
        [&](const std::string& path) {
            probed.push_back(path);
            return path == settings.derivedDataRoot.string() ? EACCES : 0;
        },
        (root / "home").string());
    studio = makeStudio(&folders, root / "home", settings);
    std::vector<DoctorCheck> rows = studio->doctor(JSONValue::Object{}, (root / "home").string());
    const DoctorCheck& row =
        *std::find_if(rows.begin(), rows.end(), [](const DoctorCheck& r) { return r.id == "folders"; });
    EXPECT_EQ(row.status, DoctorCheck::Status::fail);
    EXPECT_TRUE(row.detail.starts_with("build cache: ")) << row.detail;
    EXPECT_EQ(probed.size(), 3u) << "all three folders are probed";
    EXPECT_EQ(rows.back().id, "session") << "the other rows still come";

    // Without the scripted probe the three folders are readable, and the row then lists them with
    // their paths.
    studio = makeStudio(nullptr, root / "home", settings);
    rows = studio->doctor(JSONValue::Object{}, (root / "home").string());
    EXPECT_EQ(std::find_if(rows.begin(), rows.end(), [](const DoctorCheck& r) { return r.id == "folders"; })
                  ->detail,
              "library " + settings.libraryRoot.string() + ", build cache " +
                  settings.derivedDataRoot.string() + ", working directory " + (root / "home").string() +
                  " readable.");
}

// The folder row says which folder holds the library and, when the setting was passed over, why,
// as a warning.
TEST_F(TakeTest, FolderRowSaysWhereTheLibraryCameFrom) {
    // The settings go in when a studio is made, so each variant needs a new one. The lambda
    // returns a copy of the row, because the list it comes from ends with the call.
    auto folderRow = [&](const StudioSettings& chosen) {
        studio = makeStudio(nullptr, root / "home", chosen);
        const std::vector<DoctorCheck> rows = studio->doctor(JSONValue::Object{}, (root / "home").string());
        return *std::find_if(rows.begin(), rows.end(),
                             [](const DoctorCheck& r) { return r.id == "folders"; });
    };
    StudioSettings chosen = settings;
    chosen.libraryRootNote = "the LibraryRoot setting";
    DoctorCheck row = folderRow(chosen);
    EXPECT_EQ(row.status, DoctorCheck::Status::ok);
    EXPECT_TRUE(row.detail.starts_with("library " + settings.libraryRoot.string() +
                                       " (the LibraryRoot setting), build cache "))
        << row.detail;

    chosen.libraryRootNote = "LibraryRoot /srv/takes not used: it cannot be created";
    // This flag, not the note's wording, separates the two cases: both notes appear in the same
    // brackets after the library's path, but a setting that was passed over turns the row from ok
    // to warn.
    chosen.libraryRootPassedOver = true;
    row = folderRow(chosen);
    EXPECT_EQ(row.status, DoctorCheck::Status::warn);
    EXPECT_TRUE(
        row.detail.starts_with("library " + settings.libraryRoot.string() +
                               " (LibraryRoot /srv/takes not used: it cannot be created), build cache "))
        << row.detail;
}

}  // namespace
}  // namespace clipmoor::testing
