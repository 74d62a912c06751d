/*
 * Drives the models behind the settings window over a UserDefaults file in a temporary folder,
 * with callbacks that only record their calls. The setters for the tray, the appearance and the
 * feedback mode return whether the value was accepted and stored, not whether it changed.
 * Callbacks follow real changes only, so the tests compare return values, stored values and
 * recorded calls. A missing or unknown stored value reads as the default.
 */
#include <gtest/gtest.h>

#include "AppFeature/settings/Settings.h"
#include "AppTestSupport.h"

using namespace clipmoor;

// The match is exact and case-sensitive: "Updates" and the number 2 both open the general tab.
TEST(Settings, OpensOnTheStoredTabWhenItNamesOne) {
    const std::vector<std::pair<std::optional<JSONValue>, SettingsTab>> cases{
        {std::nullopt, SettingsTab::general},         {JSONValue("updates"), SettingsTab::updates},
        {JSONValue("privacy"), SettingsTab::privacy}, {JSONValue("Updates"), SettingsTab::general},
        {JSONValue(2), SettingsTab::general},
    };
    test::TempFolder folder;
    UserDefaults defaults(folder.path() / "defaults.json");
    for (const auto& [stored, tab] : cases) {
        SCOPED_TRACE(stored ? stored->jsonString() : "none");
        // The cases share one store, so each write replaces the value of the case before.
        defaults.set(settingsTabKey, stored);
        EXPECT_EQ(initialSettingsTab(defaults), tab);
        EXPECT_EQ(defaults.value(settingsTabKey), stored) << "reading never writes it";
    }
}

namespace {

// Collects the calls made by each GeneralSettings it creates. The callbacks capture this, so it
// must outlive them.
struct General {
    test::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    int trayChanges = 0;
    std::vector<std::string> applied;
    std::vector<std::filesystem::path> revealed;
    int welcomes = 0;

    // The store is a parameter so that a writable and an unwritable one can feed the same
    // counters.
    GeneralSettings make(UserDefaults& store) {
        return GeneralSettings(GeneralSettings::Environment{
            store, folder.path() / "Clipmoor Library", [this] { ++trayChanges; },
            [this](std::string_view appearance) { applied.emplace_back(appearance); },
            [this](const std::filesystem::path& path) { revealed.push_back(path); }, [this] { ++welcomes; }});
    }
};

}  // namespace

// Both switches are stored at once for the rest of the app, and applied only on a real change.
TEST(Settings, GeneralStoresTheTrayAndAppearanceAndActsOnChangesOnly) {
    General general;
    GeneralSettings settings = general.make(general.defaults);
    EXPECT_TRUE(settings.showMenuBarExtra()) << "on without a stored value";
    EXPECT_EQ(settings.appearance(), "system");
    EXPECT_TRUE(general.applied.empty()) << "opening the tab applies nothing";

    EXPECT_TRUE(settings.setShowMenuBarExtra(false));
    EXPECT_EQ(general.defaults.boolean(GeneralSettings::menuBarExtraKey), false);
    // Reads the store without the model, as other parts of the app can.
    EXPECT_FALSE(GeneralSettings::showsMenuBarExtra(general.defaults));
    // Setting the same value again succeeds, but the tray count stays at 1.
    EXPECT_TRUE(settings.setShowMenuBarExtra(false));
    EXPECT_EQ(general.trayChanges, 1);
    EXPECT_TRUE(settings.setShowMenuBarExtra(true));
    EXPECT_EQ(general.trayChanges, 2);

    EXPECT_TRUE(settings.setAppearance("dark"));
    EXPECT_TRUE(settings.setAppearance("dark"));
    // An unknown name is refused and never reaches the callback, so the four calls leave just
    // "dark" and "system" in the list.
    EXPECT_FALSE(settings.setAppearance("purple"));
    EXPECT_TRUE(settings.setAppearance("system"));
    EXPECT_EQ(general.applied, (std::vector<std::string>{"dark", "system"}));
    EXPECT_EQ(general.defaults.string(GeneralSettings::appearanceKey), "system");

    settings.revealLibrary();
    settings.showWelcome();
    EXPECT_EQ(general.revealed,
              (std::vector<std::filesystem::path>{general.folder.path() / "Clipmoor Library"}));
    EXPECT_EQ(general.welcomes, 1);

    // A store that cannot be written changes nothing, so the switch shows its old state again.
    std::ofstream(general.folder.path() / "blocker") << "a file where a folder should be";
    // The parent of this path is a regular file, so each save fails.
    UserDefaults unwritable(general.folder.path() / "blocker" / "defaults.json");
    GeneralSettings blocked = general.make(unwritable);
    EXPECT_FALSE(blocked.setShowMenuBarExtra(false));
    EXPECT_TRUE(blocked.showMenuBarExtra());
    EXPECT_FALSE(blocked.setAppearance("light"));
    EXPECT_EQ(blocked.appearance(), "system");
    // The counters are shared with the first settings object, so unchanged totals show that the
    // failed writes called nothing.
    EXPECT_EQ(general.trayChanges, 2);
    EXPECT_EQ(general.applied.size(), 2u);
}

TEST(Settings, PrivacyStoresTheFeedbackModeAndFollowsTheUsageSwitch) {
    test::TempFolder folder;
    UserDefaults defaults(folder.path() / "defaults.json");
    std::vector<bool> shared;
    // The usage reader is fixed at true, so the model has to remember its own last choice. If it
    // asked the reader each time, the final switch back to true would look like no change and go
    // unreported.
    PrivacySettings privacy(PrivacySettings::Environment{defaults, [] { return true; },
                                                         [&shared](bool on) { shared.push_back(on); }});
    EXPECT_TRUE(privacy.shareUsage());
    // Already on, so this call reports nothing; only the two after it are recorded.
    privacy.setShareUsage(true);
    privacy.setShareUsage(false);
    privacy.setShareUsage(true);
    EXPECT_EQ(shared, (std::vector<bool>{false, true}));

    EXPECT_EQ(privacy.agentFeedback(), "automatic");
    // What leaves without asking, and that the take documents are redacted like the diagnostics.
    EXPECT_EQ(
        privacy.agentFeedbackNote(),
        "Your agent can report problems and missing features straight to the Clipmoor team: its message, "
        "the flow, render settings and event log of the takes it names (they name your app and its "
        "steps), and diagnostics, each with your name, home folder, email addresses and tokens removed. "
        "You get a notice for each one. Screenshots, a take's movies and files from elsewhere on your "
        "computer always wait for you to press Send.");
    EXPECT_TRUE(privacy.setAgentFeedback("ask"));
    EXPECT_EQ(defaults.string(PrivacySettings::agentFeedbackKey), "ask");
    // The note follows the mode that was just stored, so the text always matches what the app will
    // do.
    EXPECT_TRUE(
        privacy.agentFeedbackNote().starts_with("Reports your agent prepares open in the Send Feedback"));
    EXPECT_FALSE(privacy.setAgentFeedback("sometimes"));
    // Written straight to the store, past the setter that refuses it. The same privacy object then
    // shows the automatic text, so the note is read from the store on each call, not kept from the
    // last setter.
    defaults.set(PrivacySettings::agentFeedbackKey, JSONValue("sometimes"));
    EXPECT_TRUE(privacy.agentFeedbackNote().starts_with("Your agent can report problems"))
        << "any other stored value reads as automatic";
}
