#pragma once
// The settings window's models as plain C++: which tab opens, and the General, Updates and Privacy
// tabs' state (the Agents tab is the agent set-up and the connection status of `onboarding/`).
// A setting the app shell also reads ("ShowMenuBarExtra", "Appearance", "UpdateChannel",
// "AgentFeedbackMode") is written to the user defaults at once, so the rest of the app follows it.
// A change that cannot be stored leaves the value as it was, and the view shows it back.
//
// Main thread only.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AppFeature/UpdateController.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/Observers.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

enum class SettingsTab { general, agents, updates, privacy };

namespace json {
template <>
struct EnumStrings<SettingsTab> {
    static constexpr std::array<std::pair<SettingsTab, std::string_view>, 4> values{{
        {SettingsTab::general, "general"},
        {SettingsTab::agents, "agents"},
        {SettingsTab::updates, "updates"},
        {SettingsTab::privacy, "privacy"},
    }};
};
}  // namespace json

// The tab the window opens on: "SettingsTab" when it names one, else General. Nothing writes it.
SettingsTab initialSettingsTab(const UserDefaults& defaults);
inline constexpr std::string_view settingsTabKey = "SettingsTab";

class GeneralSettings {
  public:
    static constexpr std::string_view menuBarExtraKey = "ShowMenuBarExtra";
    static constexpr std::string_view appearanceKey = "Appearance";
    // The stored values, in the picker's order, with their titles.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> appearances{{
        {"system", "System"},
        {"light", "Light"},
        {"dark", "Dark"},
    }};

    struct Environment {
        UserDefaults& defaults;
        // The take library's root folder.
        std::filesystem::path libraryRoot;
        // The tray item follows the switch; called once the new value is stored.
        std::function<void()> menuBarExtraChanged;
        // Applies an appearance ("dark", "light", anything else: the system's) to the whole app.
        std::function<void(std::string_view appearance)> applyAppearance;
        // Opens a file manager window with the folder selected.
        std::function<void(const std::filesystem::path& folder)> reveal;
        // Opens (or brings forward) the welcome window.
        std::function<void()> openWelcome;
    };

    explicit GeneralSettings(Environment environment);

    // Default on.
    static bool showsMenuBarExtra(const UserDefaults& defaults);
    bool showMenuBarExtra() const { return showMenuBarExtra_; }
    // False when the value could not be stored (nothing changed then).
    bool setShowMenuBarExtra(bool show);

    // Default "system".
    const std::string& appearance() const { return appearance_; }
    // Stores one of `appearances` and applies it; false for another value or when it could not be
    // stored.
    bool setAppearance(std::string_view appearance);

    const std::filesystem::path& libraryRoot() const { return e_.libraryRoot; }
    void revealLibrary() const;
    void showWelcome() const;

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    bool store(std::string_view key, JSONValue value);

    Environment e_;
    bool showMenuBarExtra_ = true;
    std::string appearance_;
    Observers observers_;
};

class UpdateSettings {
  public:
    struct Environment {
        UpdateController& updates;
        UserDefaults& defaults;
        std::filesystem::path bundle;
    };

    explicit UpdateSettings(Environment environment);
    UpdateSettings(const UpdateSettings&) = delete;
    UpdateSettings& operator=(const UpdateSettings&) = delete;

    // The running bundle's BundleVersion::text, "2.1.0 (840)".
    const std::string& versionText() const { return version_; }

    // Without the update framework (development builds) the switches start off and change only
    // what the tab shows; the channel is stored either way.
    bool hasUpdater() const { return e_.updates.updatesEnabled(); }
    bool automatic() const { return automatic_; }
    void setAutomatic(bool on);
    bool install() const { return install_; }
    // Automatic installs make sense only with automatic checks.
    bool installEnabled() const { return automatic_; }
    void setInstall(bool on);
    bool beta() const { return beta_; }
    void setBeta(bool on);

    bool canCheckForUpdates() const { return hasUpdater() && e_.updates.canCheckForUpdates(); }
    void checkForUpdates();
    // The controller's one-line status, only with the framework.
    std::optional<std::string> statusLine() const;
    std::string_view note() const;

    // Also told when the update controller changes.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    Environment e_;
    std::string version_;
    bool automatic_ = false;
    bool install_ = false;
    bool beta_ = false;
    Observers observers_;
    Lifetime<UpdateSettings> alive_;
};

class PrivacySettings {
  public:
    static constexpr std::string_view agentFeedbackKey = "AgentFeedbackMode";
    // The stored values, in the picker's order, with their titles.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> agentFeedbackModes{{
        {"automatic", "Send automatically"},
        {"ask", "Ask me first"},
    }};

    struct Environment {
        UserDefaults& defaults;
        // Telemetry's switch: whether usage data is shared, and turning it on or off.
        std::function<bool()> usageShared;
        std::function<void(bool)> shareUsage;
    };

    explicit PrivacySettings(Environment environment);

    bool shareUsage() const { return shareUsage_; }
    void setShareUsage(bool on);

    // The stored mode, "automatic" when none is stored.
    std::string agentFeedback() const;
    bool setAgentFeedback(std::string_view mode);
    // The picker's footer: "ask" explains the Send Feedback window, anything else the automatic reports.
    std::string_view agentFeedbackNote() const;

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    Environment e_;
    bool shareUsage_ = false;
    Observers observers_;
};

}  // namespace clipmoor
