// Operations on one booted simulator, and the facts of app bundles, against the fake xcrun.

#include <gtest/gtest.h>

#include <regex>

#include "BundleFixtures.h"
#include "FakeTools.h"
#include "SimDriver/SimDevice.h"

namespace clipmoor {
namespace {

using testing::FakeTools;
using testing::RecordingRunner;
using testing::standardScenario;

// Drives SimDevice through a fake xcrun and compares the logged commands, time-outs and
// environment with the exact expected ones. The fixture pairs one FakeTools with one
// RecordingRunner: the fake logs what was started, the runner keeps the time-out given to it, and
// both add up over a whole test, so the order of calls matters. Expected failures go through
// errorOfSimDevice, which turns a thrown ToolError into a value. Locale arguments and bundle
// reading need no device and are tested without the fixture.
constexpr const char* udid = "DEV-OWN-1";  // booted in the standard scenario

// Hands back the ToolError that work throws; an exception of another type passes through. When
// nothing is thrown it records a failure that does not stop the test and returns an empty error,
// so the caller's comparisons still run.
ToolError errorOfSimDevice(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

class SimDeviceTest : public ::testing::Test {
  protected:
    SimDeviceTest() : fake(standardScenario()), runner(std::make_shared<RecordingRunner>()) {}
    // Makes a new SimDevice on each call, but over the same runner, so calls made through several
    // devices land in one record.
    SimDevice device() { return SimDevice(Simctl(fake.context(runner)), udid, "iPhone 16 Pro"); }

    FakeTools fake;
    std::shared_ptr<RecordingRunner> runner;
};

TEST_F(SimDeviceTest, EachOperationIsOneSimctlCommandWithItsTimeOut) {
    testing::writeInfoPlist(fake / "Demo.app", {{"CFBundleIdentifier", "com.example.demo"}});
    std::ofstream(fake / "one.jpg") << "jpg";
    std::ofstream(fake / "two.mov") << "mov";
    const std::string app = (fake / "Demo.app").string();
    const std::string f1 = (fake / "one.jpg").string();
    const std::string f2 = (fake / "two.mov").string();
    SimDevice d = device();
    d.overrideStatusBar("9:41");
    d.setAppearance("dark");
    d.grant({"photos"}, "com.example.demo");
    d.addMedia({f1, f2});
    // The whole number -122 must still come out as a decimal, -122.0 in the expected command.
    d.setLocation(37.3349, -122);
    d.install(app);
    d.uninstall("com.example.demo");
    d.terminate("com.example.demo");  // not running: the failure is silent
    d.launch("com.example.demo", {"A1"}, "en_US", {{"MODE", "demo"}});
    d.terminate("com.example.demo");

    const std::vector<std::string> expected{
        "simctl status_bar DEV-OWN-1 override --time 9:41 --batteryState charged --batteryLevel 100 "
        "--wifiBars 3 "
        "--cellularMode active --cellularBars 4 --dataNetwork wifi",
        "simctl ui DEV-OWN-1 appearance dark",
        "simctl privacy DEV-OWN-1 grant photos com.example.demo",
        "simctl addmedia DEV-OWN-1 " + f1 + " " + f2,
        "simctl location DEV-OWN-1 set 37.3349,-122.0",
        "simctl install DEV-OWN-1 " + app,
        "simctl uninstall DEV-OWN-1 com.example.demo",
        "simctl terminate DEV-OWN-1 com.example.demo",
        "simctl launch --terminate-running-process DEV-OWN-1 com.example.demo -AppleLanguages (en) "
        "-AppleLocale en_US A1",
        "simctl terminate DEV-OWN-1 com.example.demo",
    };
    EXPECT_EQ(fake.commands("xcrun"), expected);
    std::vector<double> timeouts;
    for (const auto& call : runner->calls())
        timeouts.push_back(call.timeout);
    // In call order: the two 300 s entries, fourth and sixth, belong to addMedia and install.
    EXPECT_EQ(timeouts, (std::vector<double>{120, 120, 120, 300, 120, 300, 120, 120, 120, 120}));

    auto log = fake.log();
    // Log entries count from 0 in call order, so 8 is the launch and 7 the silent terminate before
    // it. MODE reaches the tool with SIMCTL_CHILD_ in front, the prefix simctl strips when it
    // passes a variable on to the app.
    EXPECT_EQ(*log[8].get("env"), JSONValue::object({{"SIMCTL_CHILD_MODE", "demo"}}));
    EXPECT_EQ(*log[7].get("env"), JSONValue::object({}));  // only the launch passes variables
}

TEST_F(SimDeviceTest, RefusalsComeBeforeAnyProcess) {
    SimDevice d = device();
    EXPECT_EQ(errorOfSimDevice([&] { d.setAppearance("Dark"); }).hint, "appearance must be light or dark.");

    // The list is checked whole before the first grant: photos stands before the refused
    // Notifications, yet it is not granted either, as the empty log at the end shows.
    ToolError privacy = errorOfSimDevice([&] { d.grant({"photos", "Notifications", "camera"}, "b"); });
    EXPECT_EQ(privacy.code, "bad_request");
    EXPECT_EQ(privacy.hint.rfind("The simulator cannot pre-grant Notifications: iOS asks", 0), 0u)
        << privacy.hint;
    EXPECT_EQ(privacy.details, JSONValue::parse(R"({"unsupported": ["Notifications"]})"));
    // The first fix step repeats the request without the refused service and keeps the order of
    // the rest; a list with push alone therefore becomes an empty one.
    EXPECT_EQ((*privacy.fix)[0].arguments, JSONValue::parse(R"({"privacy": ["photos", "camera"]})"));
    EXPECT_EQ((*privacy.fix)[1].action, FixStep::Action::info);
    ToolError push = errorOfSimDevice([] { SimDevice::validatePrivacy({"push"}); });
    EXPECT_EQ((*push.fix)[0].arguments, JSONValue::parse(R"({"privacy": []})"));

    // An environment key that is not an identifier could not be passed on as one variable.
    for (std::string key : {"BAD-KEY", "1X", "", "A=B", "X Y"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(errorOfSimDevice([&] {
                      d.launch("b", {}, std::nullopt, {{key, "v"}});
                  }).code,
                  "bad_request");
    }
    // Empty lists are no error and start no process. Both calls must stay above the log check to
    // be covered by it.
    d.grant({}, "b");
    d.addMedia({});
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(SimDeviceTest, AGrantThatFailsKeepsTheEarlierOnes) {
    // Services are granted by one process each, in the given order, so photos is already granted
    // when telepathy fails, and no command takes it back.
    ToolError error = errorOfSimDevice([&] { device().grant({"photos", "telepathy"}, "com.example.demo"); });
    EXPECT_EQ(error.code, "command_failed");
    EXPECT_EQ(fake.commands("xcrun"),
              (std::vector<std::string>{"simctl privacy DEV-OWN-1 grant photos com.example.demo",
                                        "simctl privacy DEV-OWN-1 grant telepathy com.example.demo"}));
}

TEST_F(SimDeviceTest, LaunchFailuresBecomeLaunchFailed) {
    SimDevice stopped(Simctl(fake.context(runner)), "NOT-THERE", "x");
    ToolError error = errorOfSimDevice([&] { stopped.launch("com.example.demo", {}, std::nullopt, {}); });
    EXPECT_EQ(error.code, "launch_failed");
    // launch sets its own code but keeps the hint of the failed command. That hint names the first
    // two arguments after simctl, here the subcommand and its flag, so the udid shows up just in
    // the tool's own message.
    EXPECT_EQ(error.hint,
              "xcrun simctl launch --terminate-running-process failed (148): Invalid device or device "
              "pair: NOT-THERE");
    EXPECT_FALSE(error.fix.has_value());
}

TEST(SimDeviceLocale, LanguageIsTheFirstPieceOfTheLocale) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SimDevice::localeArguments("en_US"), (V{"-AppleLanguages", "(en)", "-AppleLocale", "en_US"}));
    // The locale is cut at the underscore and not at the hyphen, so the script stays with the
    // language.
    EXPECT_EQ(SimDevice::localeArguments("zh-Hans_CN"),
              (V{"-AppleLanguages", "(zh-Hans)", "-AppleLocale", "zh-Hans_CN"}));
    EXPECT_EQ(SimDevice::localeArguments("de"), (V{"-AppleLanguages", "(de)", "-AppleLocale", "de"}));
    // Empty pieces are skipped, so after a leading underscore fr is the first piece; with no piece
    // at all the list is a bare pair of brackets. -AppleLocale gets the input unchanged in both
    // cases.
    EXPECT_EQ(SimDevice::localeArguments("_fr"), (V{"-AppleLanguages", "(fr)", "-AppleLocale", "_fr"}));
    EXPECT_EQ(SimDevice::localeArguments(""), (V{"-AppleLanguages", "()", "-AppleLocale", ""}));
}

// Points TMPDIR at a folder for one scope and puts the former state back at its end. The
// environment belongs to the whole process, so without this later tests would be sent to a folder
// that may be gone.
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(const std::filesystem::path& folder) {
        // The old value is copied before setenv runs, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryDirectory() {
        // A variable that was not set is removed again, since unset and empty are different
        // states.
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

  private:
    std::optional<std::string> previous_;
};

TEST_F(SimDeviceTest, ScreenshotsGoThroughAPrivateFolderThatIsRemoved) {
    testing::TemporaryFolder tmp("simdriver-tmp");
    // Declared after tmp, so it is destroyed first and TMPDIR is restored before tmp goes.
    TemporaryDirectory scope(tmp.path());
    const std::string png = device().screenshot();
    // The eight-byte PNG signature shows that screenshot returns the contents of the file, not its
    // path.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const std::string command = fake.commands("xcrun").back();
    // The folder name ends in six characters and the file name in an upper-case version 4 UUID,
    // whose 4 and [89AB] are the version and variant digits. The group captures the parent folder,
    // which must be the TMPDIR set above.
    static const std::regex shape(
        "simctl io DEV-OWN-1 screenshot --type=png (.*)/clipmoor-shot-[A-Za-z0-9]{6}/"
        "clipmoor-shot-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.png");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(command, match, shape)) << command;
    EXPECT_EQ(match[1].str(), tmp.path().string());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    // A failing command leaves nothing behind either.
    SimDevice missing(Simctl(fake.context(runner)), "NOT-THERE", "x");
    EXPECT_EQ(errorOfSimDevice([&] { missing.screenshot(); }).code, "command_failed");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(AppBundleInfo, ReadsTheFlatInfoPlist) {
    testing::TemporaryFolder folder("simdriver-bundle");
    testing::writeInfoPlist(folder / "Full.app", {{"CFBundleIdentifier", "a.b"},
                                                  {"CFBundleDisplayName", "Shown"},
                                                  {"CFBundleName", "Bundle"},
                                                  {"MinimumOSVersion", "17.0"}});
    testing::writeInfoPlist(folder / "Named.app",
                            {{"CFBundleIdentifier", "a.c"}, {"CFBundleName", "Bundle"}});
    testing::writeInfoPlist(folder / "Demo.app", {{"CFBundleIdentifier", "a.d"}});
    testing::writeInfoPlist(folder / "NoId.app", {{"CFBundleName", "x"}});
    const std::string full = (folder / "Full.app").string();
    // The name falls back in steps: display name, then bundle name, then the folder's name without
    // .app. Full.app has both keys, so it shows that the display name wins.
    EXPECT_EQ(AppBundleInfo::read(full), (AppBundleInfo{full, "a.b", "Shown", "17.0"}));
    EXPECT_EQ(AppBundleInfo::read((folder / "Named.app").string()).name, "Bundle");
    auto demo = AppBundleInfo::read((folder / "Demo.app").string());
    EXPECT_EQ(demo.name, "Demo");
    EXPECT_EQ(demo.minimumOS, std::nullopt);
    // A plist without an identifier and a bundle that does not exist give the same code and hint.
    for (std::string path : {(folder / "NoId.app").string(), (folder / "Missing.app").string()}) {
        ToolError error = errorOfSimDevice([&] { AppBundleInfo::read(path); });
        EXPECT_EQ(error.code, "not_found");
        EXPECT_EQ(error.hint, path + " is not an app bundle (no readable Info.plist).");
    }
}

}  // namespace
}  // namespace clipmoor
