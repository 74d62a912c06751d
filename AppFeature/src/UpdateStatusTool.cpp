/*
 * Describes the update state to two audiences and handles the status tool's call. updateStatus
 * runs an optional check, then an optional install request, and only then builds its answer with
 * statusJSON, so the answer shows the state those steps left. nextStep words the state for an
 * agent and statusText for the user; in both, an install location that prevents updates outranks
 * the phase.
 */
#include "AppFeature/DiagnosticsLog.h"
#include "AppFeature/UpdateController.h"
#include "DemoCore/documents/ISO8601.h"

namespace clipmoor {

std::string UpdateController::versionOrDefault() const {
    return available_ ? available_->description() : "the new version";
}

// The steps are chained as callbacks, since a check may take up to 30 seconds. If the controller
// goes away in between, done is not called.
void UpdateController::updateStatus(const JSONValue& arguments, std::function<void(JSONValue)> done) {
    const JSONValue* check = arguments.get("check");
    const JSONValue* install = arguments.get("install");
    // A missing or non-boolean argument counts as false. With an install pending the check is
    // skipped, as there is already something to install.
    const bool wantsCheck = check && check->boolValue() == true && !isInstallPending();
    const bool wantsInstall = install && install->boolValue() == true;
    const auto weak = alive_.weak();
    auto finish = [weak, done](std::optional<std::string> installText) {
        auto self = weak.lock();
        if (!self)
            return;
        JSONValue result = self->statusJSON();
        // The reply of requestInstall replaces the general next_step, because it says what
        // happened to this very request.
        if (installText)
            result = result.setting("next_step", JSONValue(*installText));
        done(result);
    };
    auto afterCheck = [weak, wantsInstall, finish] {
        auto self = weak.lock();
        if (!self)
            return;
        if (wantsInstall)
            self->requestInstall([finish](std::string text) { finish(text); });
        else
            finish(std::nullopt);
    };
    if (wantsCheck)
        checkInBackground(true, std::chrono::seconds(30), afterCheck);
    else
        afterCheck();
}

// The keys in the first block are present in every answer; the ones added below appear only when
// there is a value.
JSONValue UpdateController::statusJSON() const {
    JSONValue result = JSONValue::object({
        {"state", rawValue(phase_)},
        {"app", JSONValue::object({{"version", running_.version},
                                   {"build", running_.build},
                                   {"path", environment_.bundle.string()}})},
        {"channel", channel()},
        {"automatic_checks", automaticChecks()},
        {"automatic_install", automaticInstall()},
        {"install_location", InstallLocations::rawValue(environment_.location)},
        {"next_step", nextStep()},
    });
    if (available_)
        result = result.setting(
            "available", JSONValue::object({{"version", available_->version}, {"build", available_->build}}));
    if (lastCheck_)
        result = result.setting("last_check", JSONValue(iso8601String(*lastCheck_)));
    if (lastError_)
        result = result.setting("last_error", JSONValue(*lastError_));
    // The reason is left over from the last tick that had to wait, so it is reported only in the
    // phase it belongs to.
    if (phase_ == Phase::readyToInstall && waitingReason_)
        result = result.setting("waiting_for", JSONValue(*waitingReason_));
    return result;
}

namespace {

// statusText searches this text for "Ask the user to move"; a rewording here has to keep that
// phrase or change it there too.
constexpr const char* movedText =
    "Clipmoor is running from the disk image or Downloads, where it cannot update itself. Ask the user to "
    "move "
    "Clipmoor to the Applications folder (Clipmoor offers to do it on launch), then reopen it.";
constexpr const char* adminText =
    "Clipmoor's folder is not writable by this user, so updates need an administrator password. Ask the user "
    "to "
    "install updates when Clipmoor asks, or move Clipmoor to ~/Applications.";

// Continues behind each inserted text, so a replacement that contains the searched text is not
// replaced again. The searched text must not be empty, or the loop would not end.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Tells an agent what to do now. The location comes first, because from a disk image or a folder
// without write access the advice for a phase would not help.
std::string UpdateController::nextStep() const {
    const InstallLocation location = environment_.location;
    if (location == InstallLocation::translocated || location == InstallLocation::readOnlyVolume)
        return movedText;
    if (location == InstallLocation::needsAdmin)
        return adminText;
    const std::string v = versionOrDefault();
    switch (phase_) {
        case Phase::disabled:
            return "Updates are off in this development build.";
        case Phase::idle:
        case Phase::upToDate:
            return "Clipmoor is up to date. Nothing to do.";
        case Phase::checking:
        case Phase::downloading:
            return "Clipmoor is fetching " + v + " and installs it by itself when idle. Nothing to do.";
        case Phase::available:
            return v +
                   " is available, but the user turned off automatic installs. Tell the user, or call "
                   "update_status with install=true to open the update window for them.";
        case Phase::failed:
            // The error is optional: with "timeout" stored the text starts "The last update
            // attempt failed (timeout).", without one the brackets are dropped.
            return "The last update attempt failed" +
                   (lastError_ ? " (" + *lastError_ + ")" : std::string()) +
                   ". Clipmoor retries every hour by itself; nothing to do unless this persists for days.";
        case Phase::installing:
            return "Clipmoor is installing " + v +
                   " and relaunches within about 15 s. Retry your next call then.";
        case Phase::readyToInstall:
            return v + " is ready and installs by itself once Clipmoor is idle" +
                   (waitingReason_ ? " (waiting: " + *waitingReason_ + ")" : std::string()) +
                   ". To install between demos, call update_status with install=true.";
    }
    // Reached only by a value outside the enumerators; a new phase needs a case above, or it ends
    // here with an empty text.
    return {};
}

std::string UpdateController::statusText() const {
    const InstallLocation location = environment_.location;
    // Turns the wording for an agent into one for the user: "Ask the user to move Clipmoor to"
    // becomes "Move Clipmoor to".
    if (location == InstallLocation::translocated || location == InstallLocation::readOnlyVolume)
        return replacedAll(movedText, "Ask the user to move", "Move");
    if (location == InstallLocation::needsAdmin)
        return replacedAll(adminText, "Ask the user to move", "Move");
    // The bare version, where nextStep uses the full description; the fallback is capitalised
    // because it can open a sentence.
    const std::string n = available_ ? available_->version : "An update";
    switch (phase_) {
        case Phase::disabled:
        case Phase::idle:
        case Phase::upToDate:
            return "Clipmoor is up to date.";
        case Phase::checking:
        case Phase::downloading:
            return "Downloading " + n + "\u2026";
        case Phase::available:
            return n + " is available.";
        case Phase::failed:
            return "Last check failed: " + lastError_.value_or("unknown error") +
                   ". Clipmoor retries hourly.";
        case Phase::installing:
            return "Installing " + n + "\u2026";
        case Phase::readyToInstall:
            return n + " installs when Clipmoor is idle" +
                   (waitingReason_ ? " (waiting: " + *waitingReason_ + ")" : std::string()) + ".";
    }
    return {};
}

}  // namespace clipmoor
