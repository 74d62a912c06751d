/*
 * Reports the app's launch and its permission changes to telemetry. A watch runs as a chain of
 * passes on the main executor: each pass compares the current grants with the state kept in the
 * user defaults, tracks the differences and schedules the next pass. The chain ends once the flag
 * shared with PermissionWatch is set or the AppAnalytics object is gone.
 */
#include "AppFeature/AppAnalytics.h"

#include "Identity/BundleVersion.h"

namespace clipmoor {
namespace {

constexpr const char* permissionStateKey = "TelemetryPermissionState";

// The stored state; empty when missing, not a dictionary, or any value is not a Bool.
JSONValue::Object storedPermissionState(const UserDefaults& defaults) {
    const std::optional<JSONValue> stored = defaults.value(permissionStateKey);
    const JSONValue::Object* state = stored ? stored->asObject() : nullptr;
    if (!state)
        return {};
    for (const auto& [name, granted] : *state) {
        // One value of the wrong type discards the whole state, so the next pass reports every
        // permission as "initial" again.
        if (!granted.boolValue())
            return {};
    }
    return *state;
}

}  // namespace

PermissionWatch& PermissionWatch::operator=(PermissionWatch&& other) noexcept {
    if (this != &other) {
        // The watch held so far is cancelled first; its chain would otherwise go on polling with
        // no handle left to stop it.
        cancel();
        cancelled_ = std::move(other.cancelled_);
    }
    return *this;
}

// Only sets the flag. A pass already posted or scheduled still fires, sees the flag and returns
// without scheduling another.
void PermissionWatch::cancel() {
    if (cancelled_)
        *cancelled_ = true;
}

std::vector<std::filesystem::path> AppAnalytics::standardCaskFolders() {
    return {"/opt/homebrew/Caskroom/clipmoor", "/usr/local/Caskroom/clipmoor"};
}

std::string AppAnalytics::versionString(const std::filesystem::path& bundle) {
    return BundleVersion::infoText(bundle, "CFBundleShortVersionString").value_or("0") + " (" +
           BundleVersion::infoText(bundle, "CFBundleVersion").value_or("0") + ")";
}

void AppAnalytics::trackLaunch(const std::filesystem::path& bundle) {
    const std::string current = versionString(bundle);
    if (auto previous = InstallFacts::previousVersion(current, e_.defaults))
        e_.telemetry.track(TelemetryEvent::updateInstalled(*previous, current));
    const bool isFirst = TelemetryState::markFirst("app_launched", e_.defaults);
    e_.telemetry.track(
        TelemetryEvent::appLaunched(isFirst, InstallFacts::installMethod(bundle, e_.caskFolders)));
}

std::vector<TelemetryEvent> AppAnalytics::permissionEvents(
    const std::vector<std::pair<std::string, bool>>& pairs, UserDefaults& defaults) {
    JSONValue::Object state = storedPermissionState(defaults);
    std::vector<TelemetryEvent> events;
    for (const auto& [name, granted] : pairs) {
        auto stored = state.find(name);
        if (stored != state.end() && stored->second.boolValue() == granted)
            continue;
        // With accessibility stored as true and now false the change is "revoked"; a name not
        // stored yet is "initial", whether granted or not.
        const char* change = stored == state.end() ? "initial" : granted ? "granted" : "revoked";
        events.push_back(TelemetryEvent::permissionResult(name, granted, change));
        state[name] = granted;
    }
    // Stored before the events are returned: if the write throws, nothing has been tracked and the
    // next pass finds the same differences.
    if (!events.empty())
        defaults.set(permissionStateKey, JSONValue(std::move(state)));
    return events;
}

PermissionWatch AppAnalytics::watchPermissions() {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    e_.main.post([weak = alive_.weak(), cancelled] {
        if (auto self = weak.lock())
            self->pass(cancelled);
    });
    return PermissionWatch(cancelled);
}

void AppAnalytics::pass(const std::shared_ptr<std::atomic<bool>>& cancelled) {
    if (*cancelled)
        return;
    const std::vector<std::pair<std::string, bool>> pairs{
        {"accessibility", e_.permissions.accessibilityGranted()},
        {"screen_recording", e_.permissions.screenRecordingGranted()}};
    try {
        for (const TelemetryEvent& event : permissionEvents(pairs, e_.defaults))
            e_.telemetry.track(event);
    } catch (const std::exception&) {
        // Unstored changes are reported by a later pass, once the store can be written.
    }
    // Outside the try block, so a failed write does not end the polling.
    e_.scheduler.after(permissionPollInterval, [weak = alive_.weak(), cancelled] {
        if (auto self = weak.lock())
            self->pass(cancelled);
    });
}

}  // namespace clipmoor
