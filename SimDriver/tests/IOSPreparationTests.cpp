// Preparing an iOS target against the fake toolchain: finding or building the app, the runtime
// check, the take simulator's settings, the accessibility wait, and the driver it hands back.

#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/json/StableHash.h"
#include "IOSFixture.h"
#include "SimDriver/IOSPreparation.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;
using testing::iosScenario;

// Runs IOSPreparation against a fake toolchain and checks three things: the driver it returns, the
// ToolError it raises, and the commands the fake tools were given. A test lays out files under
// `work`, installs a scenario in the fake, fills a PrepareIOS and calls `prepare`. The scenario
// has to be in place before that call, because the fake tools answer from it. All roots lie below
// the temporary folder, so the expected paths are built from `tmp` and `work`. The two plain tests
// at the end need none of this and call the static rules directly.
class IOSPreparationTest : public testing::IOSFixture {
  protected:
    IOSPreparationTest() : work(tmp / "work") {
        fs::create_directories(work);
        settings.derivedDataRoot = tmp / "Derived";
        settings.libraryRoot = tmp / "Library";
    }

    // Returns a fresh set of services on each call, so a test can replace one part, such as the
    // preflight or the time-out, without touching the others. The preflight here only records the
    // disks it was given. Its lambda captures the fixture, so the services must not outlive the
    // test.
    IOSPreparationServices preparation() {
        IOSPreparationServices services;
        services.driver = IOSFixture::services();
        services.home = tmp / "home";
        services.preflight = [this](const std::vector<std::string>& disks) {
            preflightDisks.push_back(disks);
        };
        return services;
    }
    // Each call makes a new IOSPreparation, so two calls in one test share only the fixture's
    // state: the fake, the clock, the files and `preflightDisks`.
    std::shared_ptr<IOSDriver> prepare(const PrepareIOS& arguments) {
        return IOSPreparation(preparation()).prepare(arguments, work, settings);
    }
    // The scenario of a project that builds Demo.app with this minimum OS.
    void buildable(const std::string& project, const std::string& minimumOS = "17.0",
                   JSONValue schemes = JSONValue::parse(R"(["Demo", "DemoTests"])")) {
        // `setting` hands back the changed scenario, so every result is assigned again; the last
        // step installs the whole in the fake.
        JSONValue scenario = iosScenario();
        // The key must be the full path that preparation works out for the project. A project
        // without an entry here has no schemes to list, which a later test relies on.
        scenario = scenario.setting(
            "projects", JSONValue::object({{project, JSONValue::object({{"schemes", schemes}})}}));
        // `$DERIVED` stands for the derived data folder of the build, so the app is expected at
        // that folder plus Build/Products/Release-iphonesimulator/Demo.app.
        scenario = scenario.setting(
            "settings", JSONValue::parse(R"([{"action": "build", "target": "Demo", "buildSettings": {
                "WRAPPER_EXTENSION": "app", "TARGET_BUILD_DIR": "$DERIVED/Build/Products/Release-iphonesimulator",
                "FULL_PRODUCT_NAME": "Demo.app"}}])"));
        // The identifier and name differ from the fixture's own com.example.demo and Demo, so a
        // test can tell a freshly built app from the prebuilt one.
        scenario = scenario.setting(
            "build",
            JSONValue::object({{"exit", 0},
                               {"app", JSONValue::object({{"CFBundleIdentifier", "com.example.built"},
                                                          {"CFBundleName", "Built"},
                                                          {"MinimumOSVersion", minimumOS}})}}));
        fake.setScenario(scenario);
    }

    fs::path work;
    StudioSettings settings;
    std::vector<std::vector<std::string>> preflightDisks;
};

// Passes an app path together with a project and a scheme: the app path wins, nothing is built,
// and the scheme is still kept in the target.
TEST_F(IOSPreparationTest, APrebuiltAppReadiesTheTakeSimulatorAndMakesTheDriver) {
    // The app path below passes through `sub`, so the folder is made for the path to exist on disk
    // as written, not only once it is normalised.
    fs::create_directories(work / "sub");
    std::ofstream(work / "beach.jpg") << "jpeg";
    fs::create_directories(work / "Build");
    // Moves the fixture's app under `work`, since relative paths in the arguments start there.
    fs::rename(appPath(), work / "Build/Demo.app");
    PrepareIOS arguments;
    arguments.appPath = "sub/../Build/Demo.app";
    arguments.project = "Ignored.xcodeproj";
    arguments.scheme = "Demo";
    arguments.privacy = std::vector<std::string>{"photos"};
    arguments.photos = std::vector<std::string>{"beach.jpg"};
    arguments.location = std::vector<double>{37.33, -122.01};
    arguments.appearance = "dark";
    arguments.launchArgs = std::vector<std::string>{"-seed", "1"};

    const auto driver = prepare(arguments);
    const std::string app = (work / "Build/Demo.app").string();
    // One preflight call is expected, with the derived data root first and then the CoreSimulator
    // folder below the given home, where the simulators' data lies.
    EXPECT_EQ(preflightDisks,
              (std::vector<std::vector<std::string>>{
                  {(tmp / "Derived").string(), (tmp / "home/Library/Developer/CoreSimulator").string()}}));
    EXPECT_TRUE(fake.commands("xcodebuild").empty());

    FlowTarget target;
    target.kind = TargetKind::ios;
    target.scheme = "Demo";
    target.bundleId = "com.example.demo";
    target.appPath = app;
    target.device = "iPhone 17 Pro";
    // No OS was asked for, so the newest runtime is taken. Versions compare by number, not as
    // text: 18.10 is newer than 18.2, although "18.2" sorts after "18.10".
    target.os = "18.10";
    EXPECT_EQ(driver->target(), target);
    FlowEnvironment environment;
    // The status bar time, the locale and the fresh install were not set in the arguments, so
    // these values are the defaults that preparation fills in.
    environment.statusBar = "9:41";
    environment.appearance = "dark";
    environment.locale = "en_US";
    environment.launchArgs = std::vector<std::string>{"-seed", "1"};
    environment.freshInstall = true;
    EXPECT_EQ(driver->environment(), environment);
    EXPECT_EQ(driver->appName(), "Demo");
    EXPECT_EQ(driver->device().udid, "TAKE-1");
    EXPECT_EQ(driver->privacy(), std::vector<std::string>{"photos"});
    EXPECT_EQ(driver->screenSize(), (Size{402, 874}));

    // The clone is set up; the app is neither installed nor started.
    std::vector<std::string> setup;
    // Listing commands change nothing and are left out. The rest are cut at the first " --" to
    // drop their options; a command without one is kept whole, because `substr` then receives
    // `npos`.
    for (const std::string& command : simctl())
        if (!command.starts_with("list"))
            setup.push_back(command.substr(0, command.find(" --")));
    // The comparison fixes the order as well: status bar, appearance, location, media. The
    // relative photo name has become a full path, and the privacy list causes no command at this
    // stage; it is only handed to the driver.
    EXPECT_EQ(setup, (std::vector<std::string>{"status_bar TAKE-1 override", "ui TAKE-1 appearance dark",
                                               "location TAKE-1 set 37.33,-122.01",
                                               "addmedia TAKE-1 " + (work / "beach.jpg").string()}));
    driver->close();
}

// No project is passed, so the search has to find the single one, a folder below `work`. The
// scheme must still be given.
TEST_F(IOSPreparationTest, AProjectFoundInTheWorkingFolderIsBuiltIntoItsOwnDerivedData) {
    fs::create_directories(work / "App/Demo.xcodeproj");
    const std::string project = (work / "App/Demo.xcodeproj").string();
    buildable(project);
    PrepareIOS arguments;
    arguments.scheme = "Demo";
    arguments.location = std::vector<double>{37.33};  // not a place: ignored
    const auto driver = prepare(arguments);
    EXPECT_EQ(driver->target().project, project);
    EXPECT_EQ(driver->target().configuration, "Release");
    EXPECT_EQ(driver->target().bundleId, "com.example.built");
    // The folder name joins the lower-cased name and the first eight characters of the hash of the
    // project's full path. Two projects that share a name therefore build into different folders.
    const fs::path derived = tmp / "Derived" / ("demo-" + StableHash::hex(project).substr(0, 8));
    EXPECT_EQ(driver->app().path, (derived / "Build/Products/Release-iphonesimulator/Demo.app").string());
    // A location needs two numbers. With one, preparation goes on without a location command
    // instead of failing.
    for (const std::string& command : simctl()) {
        EXPECT_FALSE(command.starts_with("location")) << command;
        EXPECT_FALSE(command.starts_with("addmedia")) << command;  // no photos, no media command
    }
    driver->close();
}

// Walks through the refusals in the order a caller meets them: no project, several projects, then
// a project without a scheme. The files made for one step stay for the next.
TEST_F(IOSPreparationTest, TheAppAndTheProjectMustBeClear) {
    PrepareIOS noScheme;
    const ToolError empty = errorOf([&] { prepare(noScheme); });
    EXPECT_EQ(empty.code, "project_not_found");
    EXPECT_EQ(empty.hint,
              "No .xcodeproj or .xcworkspace under " + work.string() +
                  " (searched 4 levels deep). Pass `project`, or `app_path` for a prebuilt simulator app.");
    EXPECT_EQ(empty.retryable, true);

    // From here the same search finds two projects. The hint lists both full paths, so the caller
    // can copy one into `project`.
    fs::create_directories(work / "a/One.xcodeproj");
    fs::create_directories(work / "b/Two.xcodeproj");
    const ToolError two = errorOf([&] { prepare(noScheme); });
    EXPECT_EQ(two.code, "project_ambiguous");
    EXPECT_EQ(two.hint, "Several projects found; pass `project`: " + (work / "a/One.xcodeproj").string() +
                            ", " + (work / "b/Two.xcodeproj").string());

    // A single scheme is still never chosen for the caller.
    PrepareIOS named;
    // A relative project is resolved against `work`; the error text and the fix below carry the
    // full path.
    named.project = "a/One.xcodeproj";
    const std::string one = (work / "a/One.xcodeproj").string();
    buildable(one, "17.0", JSONValue::parse(R"(["Solo"])"));
    const ToolError scheme = errorOf([&] { prepare(named); });
    EXPECT_EQ(scheme.code, "scheme_required");
    EXPECT_EQ(scheme.hint, "Give `scheme`. Schemes of " + one + ": Solo");
    EXPECT_EQ(scheme.details, JSONValue::parse(R"({"schemes": ["Solo"]})"));
    // The fix is dereferenced next, so the test must stop here if it is absent.
    ASSERT_TRUE(scheme.fix);
    // The fix holds arguments ready for a repeated call: the resolved project and the first
    // scheme. It is an offer only; preparation does not go on with it by itself.
    EXPECT_EQ(scheme.fix->front().arguments, JSONValue::object({{"project", one}, {"scheme", "Solo"}}));

    // Schemes that cannot be listed: none named, a null scheme offered.
    named.project = "b/Two.xcodeproj";
    // The scenario set above knows only a/One.xcodeproj, so no schemes come back for this one. The
    // error code path stays the same, with an empty list in the hint and the details.
    const ToolError unknown = errorOf([&] { prepare(named); });
    EXPECT_EQ(unknown.hint, "Give `scheme`. Schemes of " + (work / "b/Two.xcodeproj").string() + ": ");
    EXPECT_EQ(unknown.fix->front().arguments->get("scheme")->isNull(), true);
    EXPECT_EQ(unknown.details, JSONValue::parse(R"({"schemes": []})"));
}

// The minimum OS is read from the built app, hence the name Built in the hint, so the build comes
// before this check. The simulator is touched only after it.
TEST_F(IOSPreparationTest, AnAppNewerThanTheRuntimeIsRefusedBeforeAnySimulatorIsTaken) {
    fs::create_directories(work / "Demo.xcodeproj");
    buildable((work / "Demo.xcodeproj").string(), "26.1");
    PrepareIOS arguments;
    arguments.scheme = "Demo";
    const ToolError error = errorOf([&] { prepare(arguments); });
    EXPECT_EQ(error.code, "runtime_too_old");
    EXPECT_EQ(error.hint, "Built needs iOS 26.1, but the newest usable simulator runtime is iOS 18.10.");
    EXPECT_EQ(error.details, JSONValue::parse(R"({"minimum_os": "26.1", "runtime": "18.10"})"));
    // Asking for an OS narrows the runtimes that count: 18.2 is now the newest usable one, though
    // 18.10 is installed, and the hint names the request.
    arguments.os = "18.2";
    EXPECT_EQ(errorOf([&] { prepare(arguments); }).hint,
              "Built needs iOS 26.1, but the newest usable simulator runtime for os 18.2 is iOS 18.2.");
    // Checked after both refusals: simctl was only asked to list, so no device was cloned, booted
    // or changed.
    for (const std::string& command : simctl())
        EXPECT_TRUE(command.starts_with("list")) << command;
}

// Covers two refusals that must come before the first tool starts: a privacy name that is not
// accepted, and a preflight that throws. The preflight's error reaches the caller with its code
// unchanged.
TEST_F(IOSPreparationTest, EarlyRefusalsRunNothing) {
    PrepareIOS badPrivacy;
    badPrivacy.privacy = std::vector<std::string>{"notifications"};
    EXPECT_EQ(errorOf([&] { prepare(badPrivacy); }).code, "bad_request");

    auto services = preparation();
    services.preflight = [](const std::vector<std::string>&) {
        throw ToolError("xcode_missing", "No Xcode.");
    };
    EXPECT_EQ(errorOf([&] { IOSPreparation(services).prepare(PrepareIOS{}, work, settings); }).code,
              "xcode_missing");
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(IOSPreparationTest, WithoutXcodeItSaysSoBeforeAnyCheck) {
    auto services = preparation();
    // Points the tools at a folder that was never made. The missing Xcode must be noticed before
    // the preflight, so `preflightDisks` stays empty too.
    services.driver.context.tools = SimTools::in(tmp / "no-xcode");
    const ToolError error = errorOf([&] { IOSPreparation(services).prepare(PrepareIOS{}, work, settings); });
    EXPECT_EQ(error.code, "xcode_missing");
    EXPECT_EQ(error.hint, noXcodeText);
    // A missing Xcode must not be reported with the words for a damaged one.
    EXPECT_EQ(error.hint.find("damaged"), std::string::npos);
    EXPECT_TRUE(preflightDisks.empty());
    EXPECT_TRUE(fake.log().empty());
}

// Runs the wait three times on one shared manual clock, so no real time passes and each later
// check counts from where the previous wait ended.
TEST_F(IOSPreparationTest, TheAccessibilityWaitGivesUpOrStopsAtABrokenTool) {
    // Only `describe-ui` fails here. Other axe calls still succeed, so the health check finds a
    // working tool and the wait runs on to its limit.
    fake.setScenario(iosScenario().setting(
        "faults",
        JSONValue::parse(R"([{"match": ["axe", "describe-ui"], "exit": 1, "stderr": "not yet"}])")));
    auto services = preparation();
    services.accessibilityTimeout = 60;
    const ToolError timeout = errorOf([&] { IOSPreparation(services).waitForAccessibility("TAKE-1"); });
    EXPECT_EQ(timeout.code, "simulator_accessibility_timeout");
    EXPECT_EQ(timeout.hint,
              "The simulator's accessibility service did not start within 7 min (Mac overloaded?). "
              "Retry prepare_ios: the device is reused once it has settled.");
    // Subtracting the `describe-ui` calls leaves the health checks. A third would fall due at 66
    // s, past the limit of 60.
    EXPECT_EQ(fake.commands("axe").size() - describeCalls(), 2u);  // health checks after 22 s and 44 s
    EXPECT_NEAR(clock->monotonicSeconds(), 1060, 2.0);

    fake.setScenario(iosScenario().setting("faults", JSONValue::parse(R"([
        {"match": ["axe", "describe-ui"], "exit": 1, "stderr": "not yet"},
        {"match": ["axe", "--version"], "exit": 1, "stderr": "killed"}])")));
    const ToolError broken = errorOf([&] { IOSPreparation(services).waitForAccessibility("TAKE-1"); });
    EXPECT_EQ(broken.code, "axe_broken");
    // The second wait starts near 1060. Now the health check fails as well, and the first one,
    // about 22 s in, ends the wait at once instead of letting it use its 60 s.
    EXPECT_LT(clock->monotonicSeconds(), 1060 + 30);

    fake.setScenario(iosScenario());
    // The clock has already slept in the earlier waits, so the count is taken before the call and
    // compared after it: a first answer that succeeds needs no sleep.
    const int sleeps = clock->sleeps();
    IOSPreparation(services).waitForAccessibility("TAKE-1");
    EXPECT_EQ(clock->sleeps(), sleeps);
}

TEST_F(IOSPreparationTest, TheScreenIsTheFirstNodeOrTheDefault) {
    EXPECT_EQ(IOSPreparation(preparation()).screenSize("TAKE-1"), (Size{402, 874}));
    // A width of zero makes the frame useless even though the height is set, so the default size
    // is used.
    fake.setScenario(iosScenario(JSONValue::parse(
        R"([{"type": "Application", "frame": {"x": 0, "y": 0, "width": 0, "height": 10}}])")));
    EXPECT_EQ(IOSPreparation(preparation()).screenSize("TAKE-1"), IOSPreparation::defaultScreen);
    fake.setScenario(iosScenario(JSONValue::parse(
        R"([{"type": "Application", "frame": {"x": 0, "y": 0, "width": 440, "height": 956}}])")));
    EXPECT_EQ(IOSPreparation(preparation()).screenSize("TAKE-1"), (Size{440, 956}));
}

// `pickProject` gets only the list of what was found and answers with a path, or with nothing when
// the caller has to choose. A workspace is preferred to the project beside it.
TEST(IOSPreparationRules, PickingAProjectWithoutAsking) {
    using Found = XcodeProjects::Found;
    struct Case {
        const char* name;
        std::vector<Found> found;
        std::optional<std::string> picked;
    };
    // In the inner workspace case, counting /w/A.xcodeproj/project.xcworkspace would give two
    // workspaces and no answer. In the case after it, B.xcodeproj lies in another folder than the
    // workspace, so the workspace may not stand for it.
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt},
        {"one project", {{"/w/A.xcodeproj", "project", {}}}, "/w/A.xcodeproj"},
        {"workspace beside its project",
         {{"/w/A.xcodeproj", "project", {}}, {"/w/A.xcworkspace", "workspace", {}}},
         "/w/A.xcworkspace"},
        {"the project's inner workspace does not count",
         {{"/w/A.xcodeproj", "project", {}},
          {"/w/A.xcodeproj/project.xcworkspace", "workspace", {}},
          {"/w/A.xcworkspace", "workspace", {}}},
         "/w/A.xcworkspace"},
        {"a project elsewhere",
         {{"/w/A.xcworkspace", "workspace", {}}, {"/w/sub/B.xcodeproj", "project", {}}},
         std::nullopt},
        {"two projects",
         {{"/w/a/A.xcodeproj", "project", {}}, {"/w/b/B.xcodeproj", "project", {}}},
         std::nullopt},
        {"two workspaces",
         {{"/w/A.xcworkspace", "workspace", {}}, {"/w/B.xcworkspace", "workspace", {}}},
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IOSPreparation::pickProject(c.found), c.picked) << c.name;
}

TEST(IOSPreparationRules, NamesPathsAndVersions) {
    // The last two non-empty parts between dashes are joined by a dot: iOS-18-10 gives 18.10, and
    // "iOS--26-" gives iOS.26 because its empty parts are skipped. Text without a dash comes back
    // as it is.
    EXPECT_EQ(IOSPreparation::osVersion("com.apple.CoreSimulator.SimRuntime.iOS-26-0"), "26.0");
    EXPECT_EQ(IOSPreparation::osVersion("com.apple.CoreSimulator.SimRuntime.iOS-18-10"), "18.10");
    EXPECT_EQ(IOSPreparation::osVersion("iOS--26-"), "iOS.26");
    EXPECT_EQ(IOSPreparation::osVersion("solo"), "solo");
    EXPECT_EQ(IOSPreparation::osVersion(""), "");

    // The name is made fit for a folder: lower case, the space turned into a dash, and no dash
    // left over from the final "!".
    const fs::path derived = IOSPreparation::derivedDataFolder("/d", "My App!", "/w/App.xcodeproj");
    EXPECT_EQ(derived, fs::path("/d") / ("my-app-" + StableHash::hex("/w/App.xcodeproj").substr(0, 8)));

    // Dot segments are removed from the text of the path, so folder `a` need not exist. An
    // absolute path ignores the base folder.
    EXPECT_EQ(IOSPreparation::resolve("a/../B.xcodeproj", "/F"), fs::path("/F/B.xcodeproj"));
    EXPECT_EQ(IOSPreparation::resolve("/abs/./C.app", "/F"), fs::path("/abs/C.app"));
    EXPECT_EQ(IOSPreparation::resolve("~/C.app", "/F"), fs::path("/F/~/C.app"));  // no home expansion
}

}  // namespace
}  // namespace clipmoor
