/*
 * Checks how gaps in the desktop become error texts, fix steps and doctor rows, and how windows
 * and processes become a list of running apps with ids. Permission states come from callbacks and
 * windows from FakeDesktop, so the tests choose them freely. The app tests still use real
 * processes, this one and a spawned sleep, because paths and launch details are read from /proc.
 * Desktop entries are written to temporary folders.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DemoCore/process/ChildProcess.h"
#include "MacDriver/DesktopEntry.h"
#include "MacDriver/MacChecks.h"
#include "MacDriver/MacEnvironment.h"
#include "MacDriver/MacWorkspace.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"
#include "X11Desktop/FakeDesktop.h"

namespace clipmoor {
namespace {

// Every text an agent or a user reads from an error, joined.
std::string allTexts(const ToolError& error) {
    // The parts are joined with newlines so that a searched word cannot appear by accident across
    // the border of two texts.
    std::string text = error.hint + "\n" + error.tellUser.value_or("");
    // The loop keeps the vector returned by value_or alive until it ends. An error without fix
    // steps adds nothing here.
    for (const FixStep& step : error.fix.value_or(std::vector<FixStep>{}))
        text += "\n" + step.text + "\n" + step.command.value_or("") + "\n" + step.url.value_or("");
    return text;
}

// Words that name places only a Mac has.
void expectNoMacPlaces(const std::string& text) {
    // The search is case sensitive and the pieces are chosen narrowly: "/Applications" does not
    // match a Linux folder named applications.
    for (const char* word : {"System Settings", "x-apple", "Finder", "macOS", "Privacy & Security",
                             "menu bar)", "/Applications", "brew "})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
}

TEST(MacChecks, EachGapIsNamedWithItsLinuxRemedy) {
    // An empty list of gaps means that nothing is missing, so there is no error at all. The other
    // calls may therefore be dereferenced directly.
    EXPECT_FALSE(MacChecks::permissionError({}));

    const ToolError bus = *MacChecks::permissionError({DesktopGap::noAccessibilityBus});
    EXPECT_EQ(bus.code, "permission_missing");
    EXPECT_EQ(
        bus.hint,
        "Clipmoor is missing the desktop permission Accessibility. The accessibility bus (at-spi2-core) "
        "does not answer on the session's D-Bus, so Clipmoor cannot read the app's interface (needed to "
        "press buttons and read the UI).");
    // The causes name what is broken on the desktop, while missing names the permissions lost
    // through it. A caller can react to either one.
    EXPECT_EQ(bus.details->jsonString(), R"({"causes":["accessibility_bus"],"missing":["accessibility"]})");
    // The steps are in working order: install the bus, check that it answers, then run doctor
    // again.
    ASSERT_EQ(bus.fix->size(), 3u);
    EXPECT_EQ(bus.fix->at(0).command, "sudo apt-get install -y at-spi2-core");
    EXPECT_EQ(bus.fix->at(0).needsPassword, true);
    EXPECT_EQ(bus.fix->at(1).command,
              "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress");
    EXPECT_EQ(bus.fix->at(2).tool, "doctor");
    EXPECT_EQ(bus.fix->at(2).arguments->jsonString(), R"({"platform":"macos"})");
    EXPECT_EQ(bus.needsUser, true);
    EXPECT_EQ(bus.retryable, true);
    EXPECT_TRUE(bus.tellUser->starts_with("Clipmoor needs the desktop's accessibility bus")) << *bus.tellUser;

    // Both extensions missing: one check command, both remedies, both permissions.
    const ToolError extensions = *MacChecks::permissionError({DesktopGap::noXTest, DesktopGap::noComposite});
    EXPECT_TRUE(extensions.hint.starts_with(
        "Clipmoor is missing the desktop permissions Accessibility and Screen Recording. The X server runs "
        "without the XTEST extension"))
        << extensions.hint;
    // XTEST costs the accessibility permission and Composite costs screen recording, so these two
    // gaps together remove both.
    EXPECT_EQ(extensions.details->jsonString(),
              R"({"causes":["xtest","composite"],"missing":["accessibility","screen_recording"]})");
    ASSERT_EQ(extensions.fix->size(), 4u);
    EXPECT_EQ(extensions.fix->at(0).command, "xdpyinfo -queryExtensions | grep -E 'XTEST|Composite'");
    EXPECT_NE(extensions.fix->at(1).text.find("-extension XTEST"), std::string::npos);
    EXPECT_NE(extensions.fix->at(2).text.find("Option \"Composite\" \"Disable\""), std::string::npos);

    // A single cause can remove both permissions, so the two lists need not have the same length.
    const ToolError wayland = *MacChecks::permissionError({DesktopGap::wayland});
    EXPECT_EQ(wayland.details->jsonString(),
              R"({"causes":["wayland"],"missing":["accessibility","screen_recording"]})");
    EXPECT_NE(wayland.tellUser->find("GNOME on Xorg"), std::string::npos);

    // Here the bus is present but switched off, so the first step is a setting and not an
    // installation.
    const ToolError off = *MacChecks::permissionError({DesktopGap::accessibilityOff});
    EXPECT_EQ(off.fix->at(0).command, "gsettings set org.gnome.desktop.interface toolkit-accessibility true");
}

TEST(MacChecks, NoTextOfTheLinuxPathNamesAMacPlace) {
    // This list is kept by hand: a new gap is covered by this test only once it is added here.
    const DesktopGap all[] = {
        DesktopGap::wayland,          DesktopGap::noDisplay, DesktopGap::noAccessibilityBus,
        DesktopGap::accessibilityOff, DesktopGap::noXTest,   DesktopGap::noComposite};
    for (DesktopGap gap : all) {
        SCOPED_TRACE(gapName(gap));
        const ToolError error = *MacChecks::permissionError({gap});
        expectNoMacPlaces(allTexts(error));
        // A link to a settings page is ruled out by the kind of step, beyond the search for words
        // in its text.
        for (const FixStep& step : *error.fix)
            EXPECT_NE(step.action, FixStep::Action::openURL);
    }
    // All gaps together are checked too, since a joined message can contain wording that no single
    // gap produces.
    expectNoMacPlaces(
        allTexts(*MacChecks::permissionError(std::vector<DesktopGap>(std::begin(all), std::end(all)))));
    expectNoMacPlaces(MacChecks::displaysCheck(3).detail);
    expectNoMacPlaces(std::string(MacChecks::switchedOnNote));
    for (const std::string& note : MacEnvironment::notes(true, std::nullopt))
        expectNoMacPlaces(note);
    for (const std::string& note : MacEnvironment::notes(true, false))
        expectNoMacPlaces(note);
}

// The probes are given by position: Wayland, display, bus, accessibility switched on, XTEST,
// Composite, then the call that switches accessibility on and the pause. Wayland stays false
// whatever the answer is. The last two do nothing, so a test with false answers neither changes
// its state nor waits.
DesktopPermissions::Probes fixedProbes(bool answer) {
    return DesktopPermissions::Probes{[] { return false; },
                                      [answer] { return answer; },
                                      [answer] { return answer; },
                                      [answer] { return std::optional<bool>(answer); },
                                      [answer] { return answer; },
                                      [answer] { return answer; },
                                      [] {},
                                      [](std::chrono::milliseconds) {}};
}

TEST(MacChecks, RowsForPermissionsAndDisplays) {
    DesktopPermissions x11(fixedProbes(true));
    EXPECT_EQ(MacChecks::permissionsCheck(x11).detail, "Both granted.");
    DesktopPermissions none(fixedProbes(false));
    const DoctorCheck missing = MacChecks::permissionsCheck(none);
    EXPECT_EQ(missing.status, DoctorCheck::Status::fail);
    EXPECT_EQ(missing.error->code, "permission_missing");
    // No display: the display gap and the bus's, nothing about extensions of a display that is not there.
    EXPECT_EQ(none.missingPermissionTexts().size(), 2u);
    // The probe for the switched on state also says false, yet accessibility_off is not listed:
    // with a bus that does not answer, only the bus is named.
    EXPECT_EQ(missing.error->details->jsonString(),
              R"({"causes":["display","accessibility_bus"],"missing":["accessibility","screen_recording"]})");

    EXPECT_EQ(MacChecks::displaysCheck(1),
              (DoctorCheck{"displays", "Displays", DoctorCheck::Status::ok, "One display.", std::nullopt}));
    const DoctorCheck three = MacChecks::displaysCheck(3);
    // Several displays are a warning and not a failure, but the row still carries an error object
    // with a code.
    EXPECT_EQ(three.status, DoctorCheck::Status::warn);
    EXPECT_EQ(three.detail,
              "3 displays: Clipmoor places and films the app on the primary monitor (the one your desktop "
              "settings mark as primary).");
    EXPECT_EQ(three.error->code, "multiple_displays");
    // No X display is one fact: the displays row says it in the permissions row's words, not "One display."
    const DoctorCheck noDisplay = MacChecks::displaysCheck(0);
    EXPECT_EQ(noDisplay.status, DoctorCheck::Status::skip);
    EXPECT_EQ(noDisplay.detail, gapText(DesktopGap::noDisplay));
    // The permissions row covers two gaps here, so the display text is searched for as a part of
    // it.
    EXPECT_NE(missing.detail.find(noDisplay.detail), std::string::npos) << missing.detail;
}

// Each case describes a desktop through its probes and gives the permissions, the number of
// switches and the first cause expected from it. The object is asked twice, directly and then
// through MacChecks, to show that a second judgement does not switch again.
TEST(DesktopPermissions, SwitchesAccessibilityOnAndWaitsForTheBusBeforeJudging) {
    struct Case {
        const char* name;
        bool wayland;
        bool answers;
        std::optional<bool> enabled;
        int readsUntilOn;  // IsEnabled reads back on after this many reads once set; -1 never
        bool xtest;
        bool composite;
        bool accessibility;
        bool screen;
        // Counts switches that took effect and not attempts: it stays 0 when the state never reads
        // back as on.
        int switchOns;
        // Compared with the first cause only. An empty text means that no error is expected.
        std::string causes;
    };
    // An unreadable state is handled like one that stays off. Under Wayland both permissions are
    // refused although all the other probes answer well.
    const Case cases[] = {
        {"all there", false, true, true, 0, true, true, true, true, 0, ""},
        {"off, on at once", false, true, false, 0, true, true, true, true, 1, ""},
        {"off, on after a while", false, true, false, 5, true, true, true, true, 1, ""},
        {"off for good", false, true, false, -1, true, true, false, true, 0, "accessibility_off"},
        {"unreadable", false, true, std::nullopt, -1, true, true, false, true, 0, "accessibility_off"},
        {"no bus", false, false, true, 0, true, true, false, true, 0, "accessibility_bus"},
        {"no XTEST", false, true, true, 0, false, true, false, true, 0, "xtest"},
        {"no Composite", false, true, true, 0, true, false, true, false, 0, "composite"},
        {"Wayland", true, true, true, 0, true, true, false, false, 0, "wayland"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool set = false;
        int readsSinceSet = 0, enables = 0, pauses = 0;
        // The callbacks hold references to the locals above, so the object must not outlive this
        // pass of the loop. New locals for each case keep the counts apart.
        DesktopPermissions permissions({[&] { return c.wayland; }, [] { return true; },
                                        [&] { return c.answers; },
                                        [&]() -> std::optional<bool> {
                                            if (!set)
                                                return c.enabled;
                                            if (c.readsUntilOn < 0)
                                                return c.enabled;
                                            // The counter is compared before it is raised. With
                                            // readsUntilOn = 5 the first five reads after the
                                            // switch say off and the sixth says on, while 0 says
                                            // on at the first read.
                                            return readsSinceSet++ >= c.readsUntilOn;
                                        },
                                        [&] { return c.xtest; }, [&] { return c.composite; },
                                        [&] {
                                            set = true;
                                            ++enables;
                                        },
                                        [&](std::chrono::milliseconds) { ++pauses; }});
        EXPECT_EQ(permissions.accessibilityGranted(), c.accessibility);
        EXPECT_EQ(permissions.screenRecordingGranted(), c.screen);
        EXPECT_EQ(permissions.switchOns(), static_cast<std::uint64_t>(c.switchOns));
        // Waiting is bounded, also in the cases where the state never turns on.
        EXPECT_LE(pauses, DesktopPermissions::enabledChecks);
        // Once on, it stays on: judging again switches nothing more.
        const std::optional<ToolError> error = MacChecks::currentPermissionError(permissions);
        EXPECT_EQ(permissions.switchOns(), static_cast<std::uint64_t>(c.switchOns));
        EXPECT_EQ(error.has_value(), !c.causes.empty());
        if (error) {
            const JSONValue* causes = error->details->get("causes");
            ASSERT_TRUE(causes && causes->asArray());
            EXPECT_EQ(*causes->asArray()->front().asString(), c.causes);
        }
        // The row must say this text exactly when both permissions are there, so the comparison
        // covers the good and the bad cases.
        EXPECT_EQ(MacChecks::permissionsCheck(permissions).detail == "Both granted.",
                  c.accessibility && c.screen);
    }
}

TEST(MacWorkspace, AppsAreTheProcessesWithNormalWindows) {
    FakeDesktop desktop;
    // This process is sure to exist while the test runs, so its /proc entry can be read.
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    auto window = [](WindowId id, std::optional<std::int32_t> pid, bool viewable, bool hidden, bool popup) {
        FakeDesktop::Window w;
        w.facts = DesktopWindow{id, pid, Rect(0, 0, 10, 10), viewable, hidden, std::nullopt, popup};
        return w;
    };
    // Window 1 has no process, 2 and 3 share this one, 4 is not viewable and 5 is a popup. Only
    // one app may come out, since two windows of one process count once. The large process ids are
    // above what Linux hands out, so they cannot belong to a real process.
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

// An unknown id is written as null and its key stays, so a reader finds the same keys in each
// object.
TEST(MacWorkspace, AppsBecomeObjectsWithNullsForWhatIsUnknown) {
    EXPECT_EQ(MacWorkspace::runningAppsJSON({{"Notes", std::nullopt, "/usr/share/notes"}}).jsonString(),
              R"([{"bundle_id":null,"name":"Notes","path":"/usr/share/notes"}])");
}

void writeEntry(const std::filesystem::path& file, const std::string& exec, bool hidden = false) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before anything reads it. The name comes from the file name without its extension.
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << file.stem().string()
                        << "\nExec=" << exec << (hidden ? "\nHidden=true" : "") << "\n";
}

TEST(MacWorkspace, BundleIdsAreTheDesktopEntriesPrepareAccepts) {
    testing::TemporaryFolder folder;
    const std::filesystem::path user = folder / "user/applications", system = folder / "system/applications";
    // The resolved path is written into the entries so that their program can be matched with the
    // one this process runs.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // A user entry masks (Hidden) the system's entry of the same id, so the next one by name is used.
    writeEntry(system / "a-self.desktop", self + " --first");
    writeEntry(user / "a-self.desktop", self, true);
    // The subfolder becomes part of the id, which is why vendor-b-self is expected below.
    writeEntry(system / "vendor/b-self.desktop", self);
    writeEntry(system / "sleeper.desktop", "sleep 60");
    // The name suggests sleep but the program is another one, so a match by file name would be
    // caught.
    writeEntry(system / "other-sleeper.desktop", "/bin/true");
    const std::vector<std::filesystem::path> folders{user, system};

    FakeDesktop desktop;
    FakeDesktop::Window window;
    window.facts = DesktopWindow{
        1, static_cast<std::int32_t>(::getpid()), Rect(0, 0, 10, 10), true, false, std::nullopt, false};
    desktop.setWindows({window});
    DesktopEntryIds ids(folders);
    const std::vector<RunningApp> apps = MacWorkspace::runningApps(*desktop.connect(), {}, &ids);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleId, "vendor-b-self");
    // The id must be usable for a later lookup, so it is fed back into the search that skips
    // hidden entries.
    EXPECT_TRUE(findInstalledEntry(*apps[0].bundleId, folders));

    // The entry the launcher names wins over the first one with the same program; a named entry
    // that prepare would not find (masked, or outside the folders) falls back to the program.
    struct Case {
        std::optional<std::string> launched;
        std::optional<std::string> id;
    };
    // This name sorts before sleeper and runs the same program, so it is the answer whenever the
    // launcher's hint is absent or not usable. Exec has no folder here, yet it must match the
    // running /bin/sleep.
    writeEntry(system / "another-sleeper.desktop", "sleep");
    // Only the second case names an entry that is visible and inside the folders. The third names
    // a hidden one and the fourth a file outside, so both fall back to the program.
    const Case cases[] = {
        {std::nullopt, "another-sleeper"},
        {(system / "sleeper.desktop").string(), "sleeper"},
        {(user / "a-self.desktop").string(), "another-sleeper"},
        {(folder / "elsewhere.desktop").string(), "another-sleeper"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> environment;
        // The variable is left out when there is no hint, so the first case tests a missing value
        // and not an empty one.
        if (c.launched)
            environment["GIO_LAUNCHED_DESKTOP_FILE"] = *c.launched;
        const auto child = ChildProcess::spawn("/bin/sleep", {"60"}, environment);
        // Until its exec has finished, the child is a copy of this process, then one without an
        // environment for a moment.
        const std::string proc = "/proc/" + std::to_string(child->pid());
        // Looking up the process too early would find the test program or miss the hint. The first
        // case passes an empty map, so the wait also relies on spawn giving the child some other
        // variable.
        ASSERT_TRUE(testing::eventually([&] {
            std::error_code error;
            std::ifstream environ(proc + "/environ");
            // With the error code a failed read gives an empty path, which does not equal sleep,
            // so the check is simply tried again instead of throwing.
            return std::filesystem::read_symlink(proc + "/exe", error).filename() == "sleep" &&
                   environ.peek() != std::char_traits<char>::eof();
        }));
        DesktopEntryIds fresh(folders);
        // A mismatch is only recorded and the loop goes on, so the child is still terminated
        // below.
        EXPECT_EQ(fresh.of(static_cast<std::int32_t>(child->pid())), c.id) << c.launched.value_or("none");
        child->terminate();
    }
    // Without folders there is no entry to match, so even a running process has no id.
    EXPECT_EQ(DesktopEntryIds({}).of(static_cast<std::int32_t>(::getpid())), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
