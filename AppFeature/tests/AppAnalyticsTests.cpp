/*
 * Checks which telemetry events the app records about launches, version changes, install method
 * and permissions, and when. Fake permissions, a recording telemetry, a hand-run main queue and a
 * manual clock stand in for the system, so a watch's passes run only when a test drains the queue
 * or advances the time. The store links one step to the next: what a launch or permission pass
 * leaves in UserDefaults decides what the following one reports. The last tests cover watches that
 * outlive their owner, are dropped early or meet a store that cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "AppFeature/AppAnalytics.h"
#include "AppTestSupport.h"

using namespace clipmoor;

namespace {

using namespace std::chrono_literals;

struct FakePermissions final : MacPermissions {
    bool accessibility = false;
    bool screenRecording = false;
    bool accessibilityGranted() override { return accessibility; }
    bool screenRecordingGranted() override { return screenRecording; }
};

// Events as their wire text, so that a wrong name or key shows in the failure.
std::vector<std::string> wire(const std::vector<TelemetryEvent>& events) {
    // Gives the name, a space and the properties as JSON. The expected texts in the tests list the
    // keys in alphabetical order.
    std::vector<std::string> lines;
    for (const TelemetryEvent& event : events)
        lines.push_back(event.name + " " + JSONValue(event.properties).jsonString());
    return lines;
}

// X.app/Contents/Info.plist with the given dictionary body.
std::filesystem::path bundleWithInfo(const std::filesystem::path& folder, const std::string& body) {
    // Can be called repeatedly on one folder: existing folders are accepted and opening the stream
    // truncates the old Info.plist, so a second call amounts to updating the app in place.
    const std::filesystem::path bundle = folder / "Clipmoor.app";
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << body
        << "</dict></plist>\n";
    return bundle;
}

// The texts go into the XML unescaped, so they must not hold characters such as < or &.
std::string versionKeys(const std::string& version, const std::string& build) {
    return "<key>CFBundleShortVersionString</key><string>" + version +
           "</string><key>CFBundleVersion</key><string>" + build + "</string>";
}

struct Analytics {
    test::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    test::RecordingTelemetry telemetry;
    FakePermissions permissions;
    test::QueueExecutor main;
    test::ManualClock scheduler{test::appEpoch};
    // Declared last because it is built from the members above: they are constructed before it and
    // destroyed after it, and moving it up would hand it objects that do not exist yet.
    AppAnalytics analytics{AppAnalytics::Environment{telemetry, defaults, permissions, main, scheduler, {}}};
};

}  // namespace

// A missing or non-text version key must read "0", not the "0.0.0" of other version texts, and a
// build that is not a number is kept as written.
TEST(AppAnalytics, VersionStringFallsBackToZeroPerKey) {
    struct Case {
        const char* name;
        std::optional<std::string> info;
        std::string expected;
    };
    // Each key falls back on its own. An integer 2 as short version does not count as text and
    // gives 0, while the build 7 beside it is kept, hence "0 (7)".
    const std::vector<Case> cases{
        {"both", versionKeys("1.4.0", "160"), "1.4.0 (160)"},
        {"build as text", versionKeys("1.4.0", "160b"), "1.4.0 (160b)"},
        {"no short version", "<key>CFBundleVersion</key><string>160</string>", "0 (160)"},
        {"short version not text",
         "<key>CFBundleShortVersionString</key><integer>2</integer>"
         "<key>CFBundleVersion</key><string>7</string>",
         "0 (7)"},
        {"no build", "<key>CFBundleShortVersionString</key><string>1.4.0</string>", "1.4.0 (0)"},
        {"no Info.plist", std::nullopt, "0 (0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const auto bundle = c.info ? bundleWithInfo(folder.path(), *c.info) : folder.path() / "Clipmoor.app";
        EXPECT_EQ(AppAnalytics::versionString(bundle), c.expected);
    }
}

// Launch after launch on one store: is_first only the very first time, and an update is reported
// before the launch it belongs to, from the text of the previous launch.
TEST(AppAnalytics, LaunchesReportFirstLaunchAndVersionChanges) {
    struct Step {
        std::string version;
        std::string build;
        std::vector<std::string> expected;
    };
    // The raw strings need the j delimiter because a text such as "1.3.0 (150)" contains a closing
    // parenthesis followed by a quote, which would end a plain raw string. In the third step the
    // stored 1.3.0 (150) differs from 1.4.0 (160), so two events are due; the fourth finds its own
    // text stored and yields one.
    const std::vector<Step> steps{
        {"1.3.0", "150", {R"j(app_launched {"install_method":"script","is_first":true})j"}},
        {"1.3.0", "150", {R"j(app_launched {"install_method":"script","is_first":false})j"}},
        {"1.4.0",
         "160",
         {R"j(update_installed {"from_version":"1.3.0 (150)","to_version":"1.4.0 (160)"})j",
          R"j(app_launched {"install_method":"script","is_first":false})j"}},
        {"1.4.0", "160", {R"j(app_launched {"install_method":"script","is_first":false})j"}},
    };
    Analytics app;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("launch " + std::to_string(i + 1));
        const auto bundle = bundleWithInfo(app.folder.path(), versionKeys(steps[i].version, steps[i].build));
        // The telemetry keeps the events of earlier launches, so only those past this count belong
        // to the current one.
        const std::size_t before = app.telemetry.events().size();
        app.analytics.trackLaunch(bundle);
        const auto events = app.telemetry.events();
        EXPECT_EQ(wire({events.begin() + static_cast<std::ptrdiff_t>(before), events.end()}),
                  steps[i].expected);
        EXPECT_EQ(app.defaults.string("TelemetryLastVersion"),
                  steps[i].version + " (" + steps[i].build + ")");
    }
}

// The package manager's folder wins over the download mark; the mark alone means a disk image.
TEST(AppAnalytics, InstallMethodFromCaskFolderThenQuarantineMark) {
    struct Case {
        const char* name;
        bool caskFolderExists;
        bool quarantined;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"cask and mark", true, true, "brew"},
        {"cask only", true, false, "brew"},
        {"mark only", false, true, "dmg"},
        {"neither", false, false, "script"},
    };
    // Some file systems refuse user attributes. Rows that need the mark are then left out, the
    // others still run, and the skip is reported only after the loop.
    bool marksKept = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const auto bundle = bundleWithInfo(folder.path(), versionKeys("1.0", "1"));
        if (c.quarantined) {
            const std::string mark = "https://clipmoor.app/download";
            if (::setxattr(bundle.c_str(), "user.xdg.origin.url", mark.data(), mark.size(), 0) != 0) {
                marksKept = false;
                continue;
            }
        }
        const auto cask = folder.path() / "Caskroom" / "clipmoor";
        if (c.caskFolderExists)
            std::filesystem::create_directories(cask);
        // The first candidate folder does not exist in any row, so the brew rows pass only if the
        // search goes on to the second.
        EXPECT_EQ(InstallFacts::installMethod(bundle, {folder.path() / "missing", cask}), c.expected);
    }
    if (!marksKept)
        GTEST_SKIP() << "the temporary folder keeps no user attributes: the rows with the mark did not run";
}

// Each transition against the stored state, including stored states that must count as empty.
TEST(AppAnalytics, PermissionEventsFollowStoredState) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool accessibility;
        bool screenRecording;
        std::vector<std::string> expected;
        std::string storedAfter;
    };
    // A permission with no known earlier state is reported as initial, a changed one as granted or
    // revoked, an unchanged one not at all. One value that is not a Bool voids the whole record:
    // with accessibility true and screen_recording "yes", both come back as initial although
    // accessibility did not change. An extra name such as camera with a Bool value does no harm
    // and stays in the stored state.
    const std::vector<Case> cases{
        {"fresh install",
         std::nullopt,
         false,
         true,
         {R"j(permission_result {"change":"initial","granted":false,"permission":"accessibility"})j",
          R"j(permission_result {"change":"initial","granted":true,"permission":"screen_recording"})j"},
         R"j({"accessibility":false,"screen_recording":true})j"},
        {"unchanged (a relaunch)",
         R"j({"accessibility":false,"screen_recording":true})j",
         false,
         true,
         {},
         R"j({"accessibility":false,"screen_recording":true})j"},
        {"accessibility turned on",
         R"j({"accessibility":false,"screen_recording":true})j",
         true,
         true,
         {R"j(permission_result {"change":"granted","granted":true,"permission":"accessibility"})j"},
         R"j({"accessibility":true,"screen_recording":true})j"},
        {"both turned off",
         R"j({"accessibility":true,"screen_recording":true})j",
         false,
         false,
         {R"j(permission_result {"change":"revoked","granted":false,"permission":"accessibility"})j",
          R"j(permission_result {"change":"revoked","granted":false,"permission":"screen_recording"})j"},
         R"j({"accessibility":false,"screen_recording":false})j"},
        {"a value that is not a Bool",
         R"j({"accessibility":true,"screen_recording":"yes"})j",
         true,
         true,
         {R"j(permission_result {"change":"initial","granted":true,"permission":"accessibility"})j",
          R"j(permission_result {"change":"initial","granted":true,"permission":"screen_recording"})j"},
         R"j({"accessibility":true,"screen_recording":true})j"},
        {"not a dictionary",
         R"j("granted")j",
         true,
         false,
         {R"j(permission_result {"change":"initial","granted":true,"permission":"accessibility"})j",
          R"j(permission_result {"change":"initial","granted":false,"permission":"screen_recording"})j"},
         R"j({"accessibility":true,"screen_recording":false})j"},
        {"only one known",
         R"j({"accessibility":true,"camera":false})j",
         true,
         true,
         {R"j(permission_result {"change":"initial","granted":true,"permission":"screen_recording"})j"},
         R"j({"accessibility":true,"camera":false,"screen_recording":true})j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        UserDefaults defaults(folder.path() / "defaults.json");
        if (c.stored)
            defaults.set("TelemetryPermissionState", JSONValue::parse(*c.stored));
        // The call both returns the events and writes the new state, so one call is enough to
        // check the two against each other.
        const auto events = AppAnalytics::permissionEvents(
            {{"accessibility", c.accessibility}, {"screen_recording", c.screenRecording}}, defaults);
        EXPECT_EQ(wire(events), c.expected);
        EXPECT_EQ(defaults.value("TelemetryPermissionState"), JSONValue::parse(c.storedAfter));
    }
}

// The watch looks once at start, then every 20 s on the scheduler, and stops once cancelled.
TEST(AppAnalytics, WatchPollsOnSchedulerUntilCancelled) {
    Analytics app;
    app.permissions.screenRecording = true;
    PermissionWatch watch = app.analytics.watchPermissions();
    EXPECT_TRUE(app.telemetry.events().empty()) << "the first pass runs as a task on the main thread";
    app.main.runAll();
    EXPECT_EQ(
        wire(app.telemetry.events()),
        (std::vector<std::string>{
            R"j(permission_result {"change":"initial","granted":false,"permission":"accessibility"})j",
            R"j(permission_result {"change":"initial","granted":true,"permission":"screen_recording"})j"}));

    app.permissions.accessibility = true;
    // Steps of 19 s and then 1 s meet the interval from both sides: nothing at 19, a pass at
    // exactly 20.
    app.scheduler.advance(19s);
    EXPECT_EQ(app.telemetry.events().size(), 2u) << "no pass before 20 s";
    app.scheduler.advance(1s);
    ASSERT_EQ(app.telemetry.events().size(), 3u);
    EXPECT_EQ(wire({app.telemetry.events().back()}),
              std::vector<std::string>{
                  R"j(permission_result {"change":"granted","granted":true,"permission":"accessibility"})j"});
    app.scheduler.advance(20s);
    EXPECT_EQ(app.telemetry.events().size(), 3u) << "an unchanged pass records nothing";

    watch.cancel();
    // The switch back to false would be reported as revoked if a pass still ran, and 60 s leaves
    // room for three.
    app.permissions.accessibility = false;
    app.scheduler.advance(60s);
    EXPECT_EQ(app.telemetry.events().size(), 3u);
    EXPECT_EQ(app.scheduler.pending(), 0u) << "a cancelled watch schedules no further pass";
}

// Fault: a pass posted or scheduled by analytics that are gone since (the app quitting with the
// watch still running) reaches the destroyed object.
TEST(AppAnalytics, PassesOfAnalyticsThatAreGoneDoNothing) {
    test::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    test::RecordingTelemetry telemetry;
    FakePermissions permissions;
    test::QueueExecutor main;
    test::ManualClock scheduler{test::appEpoch};
    // Both watches live outside the blocks and are not cancelled, so they are still held when
    // their analytics are destroyed; it is the missing owner that must stop the passes, not a
    // dropped watch.
    PermissionWatch posted, scheduled;
    {
        AppAnalytics first{AppAnalytics::Environment{telemetry, defaults, permissions, main, scheduler, {}}};
        posted = first.watchPermissions();
    }
    main.runAll();
    EXPECT_TRUE(telemetry.events().empty()) << "the posted first pass ran";
    {
        AppAnalytics second{AppAnalytics::Environment{telemetry, defaults, permissions, main, scheduler, {}}};
        scheduled = second.watchPermissions();
        // This pass runs while second is alive, so it records and schedules its successor, which
        // is what waits in the clock after the block.
        main.runAll();
    }
    const std::size_t seen = telemetry.events().size();
    EXPECT_EQ(scheduler.pending(), 1u);
    // The waiting pass comes due at 20 s, finds its owner gone and neither records nor
    // reschedules, so the pending count drops from 1 to 0.
    scheduler.advance(20s);
    EXPECT_EQ(telemetry.events().size(), seen);
    EXPECT_EQ(scheduler.pending(), 0u) << "a gone owner schedules no further pass";
}

// A watch dropped before its first pass never looks; one whose store cannot be written keeps polling
// and reports what it saw once the store works.
TEST(AppAnalytics, WatchSurvivesUnwritableStoreAndStopsWhenDropped) {
    {
        Analytics app;
        { PermissionWatch dropped = app.analytics.watchPermissions(); }
        // The watch is destroyed before the queue runs, so draining the queue must neither record
        // anything nor put a later pass on the clock.
        app.main.runAll();
        EXPECT_TRUE(app.telemetry.events().empty());
        EXPECT_EQ(app.scheduler.pending(), 0u);
    }
    Analytics app;
    // A regular file in the middle of the path makes writing the store fail, and unlike missing
    // permissions it does so for root as well.
    std::ofstream(app.folder.path() / "blocker") << "a file where a folder should be";
    UserDefaults unwritable(app.folder.path() / "blocker" / "defaults.json");
    // Shares telemetry, queue and clock with app, whose own analytics start no watch here, so the
    // counts below belong to this object alone.
    AppAnalytics analytics(
        AppAnalytics::Environment{app.telemetry, unwritable, app.permissions, app.main, app.scheduler, {}});
    PermissionWatch watch = analytics.watchPermissions();
    app.main.runAll();
    EXPECT_TRUE(app.telemetry.events().empty()) << "events are recorded only once their state is stored";
    ASSERT_EQ(app.scheduler.pending(), 1u) << "the watch goes on";

    // create_directory does not replace a file, so the blocker has to go first.
    std::filesystem::remove(app.folder.path() / "blocker");
    std::filesystem::create_directory(app.folder.path() / "blocker");
    app.scheduler.advance(20s);
    // The failed pass left nothing stored, so this one still finds both permissions unknown and
    // reports one event for each.
    EXPECT_EQ(app.telemetry.events().size(), 2u);
    EXPECT_TRUE(unwritable.value("TelemetryPermissionState"));
}
