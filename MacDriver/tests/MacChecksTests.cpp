#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "MacDriver/MacChecks.h"
#include "MacDriver/MacWorkspace.h"
#include "X11Desktop/FakeDesktop.h"

namespace clipmoor {
namespace {

TEST(MacChecks, MissingPermissionsAreNamedWithTheirStepsInOrder) {
    EXPECT_FALSE(MacChecks::permissionError(true, true));

    const ToolError both = *MacChecks::permissionError(false, false);
    EXPECT_EQ(both.code, "permission_missing");
    EXPECT_EQ(
        both.hint,
        "Clipmoor is missing the macOS permissions Accessibility and Screen & System Audio Recording. Grant "
        "Clipmoor Accessibility access: System Settings > Privacy & Security > Accessibility, turn on "
        "Clipmoor "
        "(needed to press buttons and read the app's UI). Grant Clipmoor Screen Recording: System Settings > "
        "Privacy & Security > Screen & System Audio Recording, add and turn on Clipmoor, then retry (needed "
        "to "
        "film the window).");
    EXPECT_EQ(both.details->jsonString(), R"({"missing":["accessibility","screen_recording"]})");
    ASSERT_EQ(both.fix->size(), 4u);
    EXPECT_EQ(both.fix->at(0).url,
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    EXPECT_EQ(both.fix->at(2).action, FixStep::Action::askUser);
    EXPECT_EQ(both.fix->at(3).tool, "doctor");
    EXPECT_EQ(both.fix->at(3).arguments->jsonString(), R"({"platform":"macos"})");
    EXPECT_EQ(both.needsUser, true);
    EXPECT_EQ(both.retryable, true);
    EXPECT_EQ(both.tellUser,
              "macOS needs your OK once: in System Settings > Privacy & Security (I've opened it), turn on "
              "Clipmoor "
              "under Accessibility and Screen & System Audio Recording, then tell me.");

    const ToolError screen = *MacChecks::permissionError(true, false);
    EXPECT_TRUE(
        screen.hint.starts_with("Clipmoor is missing the macOS permission Screen & System Audio Recording. "
                                "Grant Clipmoor Screen Recording"))
        << screen.hint;
    EXPECT_EQ(screen.fix->size(), 3u);
    EXPECT_EQ(screen.details->jsonString(), R"({"missing":["screen_recording"]})");
}

TEST(MacChecks, RowsForPermissionsAndDisplays) {
    auto probes = [](bool answer) {
        return DesktopPermissions::Probes{[answer] { return answer; },
                                          [answer] { return std::optional<bool>(answer); },
                                          [answer] { return answer; }, [answer] { return answer; }, [] {}};
    };
    DesktopPermissions x11(probes(true));
    EXPECT_EQ(MacChecks::permissionsCheck(x11).detail, "Both granted.");
    DesktopPermissions wayland(probes(false));
    const DoctorCheck missing = MacChecks::permissionsCheck(wayland);
    EXPECT_EQ(missing.status, DoctorCheck::Status::fail);
    EXPECT_EQ(missing.error->code, "permission_missing");
    EXPECT_EQ(wayland.missingPermissionTexts().size(), 2u);

    EXPECT_EQ(MacChecks::displaysCheck(1),
              (DoctorCheck{"displays", "Displays", DoctorCheck::Status::ok, "One display.", std::nullopt}));
    const DoctorCheck three = MacChecks::displaysCheck(3);
    EXPECT_EQ(three.status, DoctorCheck::Status::warn);
    EXPECT_EQ(
        three.detail,
        "3 displays: Clipmoor places and films the app on the main display (the one with the menu bar).");
    EXPECT_EQ(three.error->code, "multiple_displays");
}

TEST(DesktopPermissions, GrantedOnlyWhenTheBusIsOnAndTheDisplayHasItsExtensions) {
    struct Case {
        bool answers;
        std::optional<bool> enabled;
        bool xtest;
        bool composite;
        bool accessibility;
        bool screen;
    };
    const Case cases[] = {
        {true, true, true, true, true, true},
        {false, true, true, true, false, true},
        {true, false, true, true, false, true},
        {true, std::nullopt, true, true, false, true},
        {true, true, false, true, false, true},
        {true, true, true, false, true, false},  // an X display without Composite, or Wayland only
    };
    for (const Case& c : cases) {
        int enables = 0;
        DesktopPermissions permissions({[&] { return c.answers; }, [&] { return c.enabled; },
                                        [&] { return c.xtest; }, [&] { return c.composite; },
                                        [&] { ++enables; }});
        EXPECT_EQ(permissions.accessibilityGranted(), c.accessibility);
        EXPECT_EQ(permissions.screenRecordingGranted(), c.screen);
        permissions.request();
        EXPECT_EQ(enables, c.accessibility ? 0 : 1);  // asks only for what is missing
        EXPECT_EQ(MacChecks::permissionsCheck(permissions).detail == "Both granted.",
                  c.accessibility && c.screen);
    }
}

TEST(MacWorkspace, AppsAreTheProcessesWithNormalWindows) {
    FakeDesktop desktop;
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    auto window = [](WindowId id, std::optional<std::int32_t> pid, bool viewable, bool hidden, bool popup) {
        FakeDesktop::Window w;
        w.facts = DesktopWindow{id, pid, Rect(0, 0, 10, 10), viewable, hidden, std::nullopt, popup};
        return w;
    };
    desktop.setWindows({window(1, std::nullopt, true, false, false), window(2, self, true, false, false),
                        window(3, self, true, false, false), window(4, 999999999, false, false, false),
                        window(5, 999999998, true, false, true)});
    const auto connection = desktop.connect();
    const std::vector<RunningApp> apps = MacWorkspace::runningApps(*connection);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(apps[0].name && !apps[0].name->empty());
    // A process whose windows are all panels or the desktop is no app.
    EXPECT_TRUE(
        MacWorkspace::runningApps(*connection, [](WindowId id) { return id != 2 && id != 3; }).empty());
}

TEST(MacWorkspace, AppsBecomeObjectsWithNullsForWhatIsUnknown) {
    EXPECT_EQ(MacWorkspace::runningAppsJSON({{"Notes", std::nullopt, "/usr/share/notes"}}).jsonString(),
              R"([{"bundle_id":null,"name":"Notes","path":"/usr/share/notes"}])");
}

}  // namespace
}  // namespace clipmoor
