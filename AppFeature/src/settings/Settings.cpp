/*
 * Holds the state behind the general, update and privacy settings and passes changes on. The
 * general settings write to the defaults before they change their own copy, while the update and
 * usage switches change their copy first and then tell the owner of the value. The agent feedback
 * mode has no copy and is read from the defaults on each call. Callbacks in the environments may
 * be empty and are tested before use.
 */
#include "AppFeature/settings/Settings.h"

#include <algorithm>

#include "Identity/BundleVersion.h"

namespace clipmoor {

SettingsTab initialSettingsTab(const UserDefaults& defaults) {
    const std::optional<std::string> stored = defaults.string(settingsTabKey);
    // Nothing stored, or a name that matches no tab, opens the general tab.
    return stored ? json::enumFromString<SettingsTab>(*stored).value_or(SettingsTab::general)
                  : SettingsTab::general;
}

GeneralSettings::GeneralSettings(Environment environment)
    : e_(std::move(environment)),
      showMenuBarExtra_(showsMenuBarExtra(e_.defaults)),
      appearance_(e_.defaults.string(appearanceKey).value_or("system")) {}

bool GeneralSettings::showsMenuBarExtra(const UserDefaults& defaults) {
    // The menu bar item shows until the user turns it off: an absent value means true.
    return defaults.boolean(menuBarExtraKey).value_or(true);
}

bool GeneralSettings::setShowMenuBarExtra(bool show) {
    if (show == showMenuBarExtra_)
        return true;
    // The write comes first, so when it fails the switch, its observers and the menu bar all keep
    // the old value.
    if (!store(menuBarExtraKey, JSONValue(show)))
        return false;
    assignChanged(showMenuBarExtra_, show, observers_);
    if (e_.menuBarExtraChanged)
        e_.menuBarExtraChanged();
    return true;
}

bool GeneralSettings::setAppearance(std::string_view appearance) {
    // Only a listed name gets as far as the store; an unknown one is refused without any change.
    const bool known = std::any_of(appearances.begin(), appearances.end(),
                                   [appearance](const auto& option) { return option.first == appearance; });
    if (!known)
        return false;
    if (appearance == appearance_)
        return true;
    if (!store(appearanceKey, JSONValue(std::string(appearance))))
        return false;
    assignChanged(appearance_, std::string(appearance), observers_);
    if (e_.applyAppearance)
        e_.applyAppearance(appearance_);
    return true;
}

void GeneralSettings::revealLibrary() const {
    if (e_.reveal)
        e_.reveal(e_.libraryRoot);
}

void GeneralSettings::showWelcome() const {
    if (e_.openWelcome)
        e_.openWelcome();
}

bool GeneralSettings::store(std::string_view key, JSONValue value) {
    try {
        e_.defaults.set(key, std::move(value));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

UpdateSettings::UpdateSettings(Environment environment)
    : e_(std::move(environment)),
      version_(BundleVersion::text(e_.bundle)),
      automatic_(e_.updates.automaticChecks()),
      install_(e_.updates.automaticInstall()),
      beta_(UpdateController::channel(e_.defaults, e_.bundle) == "beta"),
      alive_(this) {
    // The controller keeps its observers for good: this one does nothing once the tab is gone.
    e_.updates.observe(alive_.guard([](UpdateSettings& self) { self.observers_.notify(); }));
}

void UpdateSettings::setAutomatic(bool on) {
    // assignChanged() returns false for an equal value, so setting the same state twice does not
    // reach the controller again.
    if (!assignChanged(automatic_, on, observers_))
        return;
    e_.updates.setAutomaticChecks(on);
}

void UpdateSettings::setInstall(bool on) {
    if (!assignChanged(install_, on, observers_))
        return;
    e_.updates.setAutomaticInstall(on);
}

void UpdateSettings::setBeta(bool on) {
    if (!assignChanged(beta_, on, observers_))
        return;
    e_.updates.setChannel(on ? "beta" : "stable");
}

void UpdateSettings::checkForUpdates() {
    // Asked again here, so a call made while no check is possible does nothing.
    if (canCheckForUpdates())
        e_.updates.checkForUpdates();
}

std::optional<std::string> UpdateSettings::statusLine() const {
    // Without an updater there is no line at all, and note() gives the reason instead.
    if (!hasUpdater())
        return std::nullopt;
    return e_.updates.statusText();
}

std::string_view UpdateSettings::note() const {
    return hasUpdater() ? "Updates include the MCP server your agents use. Betas get new features first."
                        : "Updates are off in development builds.";
}

PrivacySettings::PrivacySettings(Environment environment)
    : e_(std::move(environment)), shareUsage_(e_.usageShared && e_.usageShared()) {}

void PrivacySettings::setShareUsage(bool on) {
    if (!assignChanged(shareUsage_, on, observers_))
        return;
    if (e_.shareUsage)
        e_.shareUsage(on);
}

std::string PrivacySettings::agentFeedback() const {
    // With nothing stored, the first listed mode applies, so the order of that list sets the
    // default.
    return e_.defaults.string(agentFeedbackKey).value_or(std::string(agentFeedbackModes.front().first));
}

bool PrivacySettings::setAgentFeedback(std::string_view mode) {
    const bool known = std::any_of(agentFeedbackModes.begin(), agentFeedbackModes.end(),
                                   [mode](const auto& option) { return option.first == mode; });
    if (!known)
        return false;
    // Choosing the default while nothing is stored returns here too and leaves the store
    // untouched.
    if (mode == agentFeedback())
        return true;
    try {
        e_.defaults.set(agentFeedbackKey, JSONValue(std::string(mode)));
    } catch (const std::exception&) {
        return false;
    }
    // There is no member to compare and assign, so the notice is sent by hand. It follows the
    // write because observers that call agentFeedback() read the store.
    observers_.notify();
    return true;
}

std::string_view PrivacySettings::agentFeedbackNote() const {
    if (agentFeedback() == "ask")
        return "Reports your agent prepares open in the Send Feedback window. Nothing is sent until you "
               "press "
               "Send.";
    // Only what the agent's report tool sends without asking: a screenshot, a take's movies or a file
    // from elsewhere turn the report into a Send Feedback window.
    return "Your agent can report problems and missing features straight to the Clipmoor team: its message, "
           "the flow, render settings and event log of the takes it names (they name your app and its "
           "steps), and diagnostics, each with your name, home folder, email addresses and tokens removed. "
           "You get a notice for each one. Screenshots, a take's movies and files from elsewhere on your "
           "computer always wait for you to press Send.";
}

}  // namespace clipmoor
