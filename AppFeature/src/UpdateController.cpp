/*
 * Keeps the state of the app's updates as one phase plus the version, error and wait reason that
 * go with it, and starts an install once the app is idle. The updater reports through the "did"
 * and "will" callbacks, which change that state through assign, and assign tells the observers. A
 * repeating tick looks for a replaced bundle on disk and consults the activity snapshot before it
 * calls performInstall. Work handed to the scheduler holds a weak reference, so it does nothing
 * once the controller is gone. Without an updater no tick is scheduled.
 */
#include "AppFeature/UpdateController.h"

#include <algorithm>
#include <cctype>

#include "DemoCore/json/JSONCoding.h"
#include "IPC/IPCProtocol.h"

namespace clipmoor {

template <>
struct json::EnumStrings<UpdateController::Phase> {
    using Phase = UpdateController::Phase;
    // The size must match the number of rows: a row too many does not compile, and a row too few
    // leaves an entry with an empty string.
    static constexpr std::array<std::pair<Phase, std::string_view>, 9> values{{
        {Phase::disabled, "disabled"},
        {Phase::idle, "idle"},
        {Phase::checking, "checking"},
        {Phase::downloading, "downloading"},
        {Phase::available, "available"},
        {Phase::failed, "failed"},
        {Phase::installing, "installing"},
        {Phase::upToDate, "up_to_date"},
        {Phase::readyToInstall, "ready_to_install"},
    }};
};

namespace {

// Turns a build string into a number, with 0 for anything that is not an optional sign followed by
// digits. "+42" gives 42; "12a", "-" and the empty string give 0.
std::int64_t buildNumber(const std::string& text) {
    std::size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        at = 1;
    if (at == text.size() || text.find_first_not_of("0123456789", at) != std::string::npos)
        return 0;
    // Digits alone can still overflow: a 20-digit build makes stoll throw and counts as 0.
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string shortVersion(const std::filesystem::path& bundle) {
    auto version = BundleVersion::read(bundle);
    return version ? version->version : "";
}

}  // namespace

std::string_view UpdateController::rawValue(Phase phase) {
    return json::toString(phase);
}

std::optional<UpdateController::Phase> UpdateController::phaseFrom(std::string_view text) {
    return json::enumFromString<Phase>(text);
}

// Each early return leaves updater_ null, so the other methods test it before use.
UpdateController::UpdateController(Environment environment)
    : environment_(std::move(environment)), alive_(this) {
    running_ = BundleVersion::read(environment_.bundle).value_or(BundleVersion{"0.0.0", 0});
    // Clears the marker that performInstall writes before the app quits. It comes before the early
    // returns, so a build without an updater clears it too.
    UpdateMarker::remove(environment_.markerFile);
    if (environment_.identity.isDev) {
        const auto feed = environment_.defaults.string("UpdateFeedURL");
        // A development build needs a feed address in the defaults; without one it stays disabled
        // and never creates an updater.
        if (!feed || !feed->starts_with("http")) {
            phase_ = Phase::disabled;
            return;
        }
    }
    if (!environment_.makeUpdater)
        return;
    updater_ = environment_.makeUpdater(*this);
    if (!updater_)
        return;
    const auto weak = alive_.weak();
    updater_->observeCanCheckForUpdates([weak](bool value) {
        if (auto self = weak.lock())
            self->assign(self->canCheckForUpdates_, value);
    });
    canCheckForUpdates_ = updater_->canCheckForUpdates();
    lastCheck_ = updater_->lastUpdateCheckDate();
    scheduleTick();
}

UpdateController::~UpdateController() = default;

void UpdateController::observe(std::function<void()> observer) {
    observers_.push_back(std::move(observer));
}

void UpdateController::notify() {
    for (const auto& observer : observers_)
        observer();
}

// Stores a value and notifies only when it differs. Observers run inside this call, before the
// caller sets its next field. tick and relaunchWhenIdle therefore set available_ before phase_, so
// an observer that sees readyToInstall finds the version in place.
template <class T>
void UpdateController::assign(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    notify();
}

void UpdateController::scheduleTick() {
    const auto weak = alive_.weak();
    environment_.scheduler.after(environment_.tick, [weak] {
        if (auto self = weak.lock()) {
            self->tick();
            // Each tick books the next one after it has run, so ticks do not pile up, and the
            // chain ends with the controller.
            self->scheduleTick();
        }
    });
}

void UpdateController::checkIfDue(SystemTime now) {
    if (!updater_ || !updater_->automaticallyChecksForUpdates() || isInstallPending() ||
        updater_->sessionInProgress())
        return;
    if (auto last = updater_->lastUpdateCheckDate()) {
        // The difference is tested both ways. With an interval of one hour, a check 20 minutes ago
        // returns here, while a stored time 3 hours ahead, left by a clock set back, gives -3
        // hours and lets the check go on.
        const auto since = now - *last;
        if (since < checkInterval && since > -checkInterval)
            return;
    }
    assign(phase_, Phase::checking);
    updater_->checkForUpdatesInBackground();
}

// Starts a check, or joins the session already in progress. With wait, done runs when the update
// cycle ends or the timeout passes, whichever comes first; without it, or without an updater, done
// runs before this returns.
void UpdateController::checkInBackground(bool wait, std::chrono::milliseconds timeout,
                                         std::function<void()> done) {
    if (!updater_) {
        done();
        return;
    }
    if (!updater_->sessionInProgress()) {
        assign(phase_, Phase::checking);
        updater_->checkForUpdatesInBackground();
    }
    if (!wait) {
        done();
        return;
    }
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    cycleWaiters_.push_back([once] {
        if (*once) {
            // Emptied before the call, so a done that leads back here cannot run twice.
            auto call = std::move(*once);
            *once = nullptr;
            call();
        }
    });
    const auto weak = alive_.weak();
    environment_.scheduler.after(timeout, [weak] {
        if (auto self = weak.lock())
            self->resumeCycleWaiters();
    });
}

void UpdateController::resumeCycleWaiters() {
    // The list is taken out first, because a waiter may start another check and add to
    // cycleWaiters_ while this loop runs.
    auto waiters = std::move(cycleWaiters_);
    cycleWaiters_.clear();
    for (auto& waiter : waiters)
        waiter();
}

// Accepts another copy of the app as the next one to run, if it has the same identifier, a higher
// build and a valid signature. A refusal changes no state. On success nothing restarts yet: tick
// does that when the app is idle.
bool UpdateController::relaunchWhenIdle(const std::filesystem::path& bundle) {
    if (AppIdentity::bundleIdentifier(bundle) != AppIdentity::bundleIdentifier(environment_.bundle))
        return false;
    auto version = BundleVersion::read(bundle);
    // Strictly higher: with build 120 running, a bundle of build 120 is refused and 121 goes on to
    // the signature check.
    if (!version || version->build <= running_.build)
        return false;
    if (!environment_.relaunch.isValidlySigned(bundle))
        return false;
    relaunchTarget_ = bundle;
    assign(available_, std::optional<BundleVersion>(*version));
    assign(phase_, Phase::readyToInstall);
    return true;
}

ActivitySnapshot UpdateController::snapshot() const {
    return activity_ ? activity_() : ActivitySnapshot::idle();
}

void UpdateController::tick() {
    if (!relaunchTarget_) {
        auto onDisk = BundleVersion::read(environment_.bundle);
        // Any other positive build counts here, also a lower one: the bundle on disk was replaced
        // under the running app. With 120 running, 118 on disk is a reason to relaunch, while an
        // unparsed build of 0 is not.
        if (onDisk && onDisk->build != running_.build && onDisk->build > 0) {
            relaunchTarget_ = environment_.bundle;
            assign(available_, std::optional<BundleVersion>(*onDisk));
            assign(phase_, Phase::readyToInstall);
        }
    }
    if (!isInstallPending() || performing_)
        return;
    const SystemTime now = environment_.scheduler.now();
    // Set by the first tick that finds an install pending and kept by later ones, so the wait
    // grows. A start at 12:00:00 and a tick at 12:01:30 give 90.0 seconds.
    if (!waitingSince_)
        waitingSince_ = now;
    ActivitySnapshot current = snapshot();
    current.waitingFor = std::chrono::duration<double>(now - *waitingSince_).count();
    if (auto reason = current.waitReason()) {
        assign(waitingReason_, std::optional<std::string>(*reason));
        return;
    }
    performInstall(!current.appIsActive);
}

// Writes the marker and the relaunch context first, since the steps after them end this process.
// performing_ turns away a second call, which can come from tick while the delayed call of
// requestInstall is still due.
void UpdateController::performInstall(bool background) {
    if (performing_)
        return;
    performing_ = true;
    UpdateMarker marker;
    marker.pid = environment_.pid;
    marker.fromBuild = running_.build;
    if (available_)
        marker.toBuild = available_->build;
    marker.startedAt = environment_.scheduler.now();
    try {
        marker.write(environment_.markerFile);
    } catch (const std::exception&) {
        // The MCP server then reports a plain connection failure instead of "updating".
    }
    environment_.relaunch.saveContext(background);
    assign(phase_, Phase::installing);
    // The updater's own install takes precedence over a plain relaunch. It goes through the
    // scheduler, so it starts after this call has returned.
    if (installNow_) {
        environment_.scheduler.after(std::chrono::milliseconds(0), installNow_);
    } else if (relaunchTarget_) {
        environment_.relaunch.relaunch(*relaunchTarget_, background);
    }
}

// Answers through done in every case, with a sentence for the caller: the update window was
// opened, a check was started, something still blocks the install, or it begins in a second.
void UpdateController::requestInstall(std::function<void(std::string)> done) {
    if (!isInstallPending()) {
        if (phase_ == Phase::available) {
            if (updater_)
                updater_->checkForUpdates();
            done("Clipmoor's update window is open; the user decides there.");
            return;
        }
        checkInBackground(false, std::chrono::seconds(30), [] {});
        done("No update is downloaded yet; Clipmoor is checking and installs it by itself when ready.");
        return;
    }
    // An explicit request overrides the waiting time, an open session and an active app. What else
    // the snapshot holds, such as tool calls in flight, can still refuse it.
    ActivitySnapshot current = snapshot();
    current.waitingFor = 0;
    current.sessionOpen = false;
    current.appIsActive = false;
    current.toolCallsInFlight = std::max<std::int64_t>(current.toolCallsInFlight, 0);
    if (auto reason = current.waitReason()) {
        done("Not now: " + *reason + ". Clipmoor installs the update by itself afterwards.");
        return;
    }
    // The delay puts the answer below ahead of the quit. Whether the app is active is read again
    // when the second is over, as it decides between a background and a foreground relaunch.
    const auto weak = alive_.weak();
    environment_.scheduler.after(std::chrono::seconds(1), [weak] {
        if (auto self = weak.lock()) {
            const bool active = self->environment_.appIsActive && self->environment_.appIsActive();
            self->performInstall(!active);
        }
    });
    done("Installing: Clipmoor quits and relaunches within about 15 s; the MCP server reconnects by itself.");
}

void UpdateController::checkForUpdates() {
    if (updater_)
        updater_->checkForUpdates();
}

bool UpdateController::automaticChecks() const {
    return updater_ && updater_->automaticallyChecksForUpdates();
}

void UpdateController::setAutomaticChecks(bool value) {
    if (updater_)
        updater_->setAutomaticallyChecksForUpdates(value);
}

bool UpdateController::automaticInstall() const {
    return updater_ && updater_->automaticallyDownloadsUpdates();
}

void UpdateController::setAutomaticInstall(bool value) {
    if (updater_)
        updater_->setAutomaticallyDownloadsUpdates(value);
}

// A stored channel counts only if it is "stable" or "beta"; otherwise the version decides.
std::string UpdateController::channel(const UserDefaults& defaults, const std::filesystem::path& bundle) {
    if (auto stored = defaults.string("UpdateChannel"); stored && (*stored == "stable" || *stored == "beta"))
        return *stored;
    // A hyphen marks a prerelease: "1.4.0-beta.2" gives beta, "1.4.0" gives stable, and so does a
    // bundle whose version cannot be read.
    return shortVersion(bundle).find('-') != std::string::npos ? "beta" : "stable";
}

// A stored http address replaces the whole URL, and the channel then plays no part in it.
std::string UpdateController::feedURL(const UserDefaults& defaults, const std::filesystem::path& bundle,
                                      const std::string& updateHost) {
    if (auto stored = defaults.string("UpdateFeedURL"); stored && stored->starts_with("http"))
        return *stored;
    return updateHost + "/appcast.xml?channel=" + channel(defaults, bundle);
}

std::string UpdateController::channel() const {
    return channel(environment_.defaults, environment_.bundle);
}

void UpdateController::setChannel(const std::string& value) {
    try {
        environment_.defaults.set("UpdateChannel", JSONValue(value));
    } catch (const std::exception&) {
        // Nothing was stored, so the updater keeps its current cycle.
        return;
    }
    if (updater_)
        updater_->resetUpdateCycleAfterShortDelay();
}

std::string UpdateController::feedURL() {
    return feedURL(environment_.defaults, environment_.bundle, environment_.updateHost);
}

void UpdateController::didFindValidUpdate(const updater::UpdateItem& item) {
    assign(available_,
           std::optional<BundleVersion>(BundleVersion{item.displayVersion, buildNumber(item.version)}));
    // With automatic installs off the phase stops at available, where requestInstall opens the
    // update window instead of installing.
    assign(phase_, automaticInstall() ? Phase::downloading : Phase::available);
    assign(lastError_, std::optional<std::string>());
}

void UpdateController::didNotFindUpdate() {
    // An update that is already waiting to be installed keeps its phase and version when a later
    // check finds nothing newer.
    if (!isInstallPending()) {
        assign(phase_, Phase::upToDate);
        assign(available_, std::optional<BundleVersion>());
    }
    assign(lastError_, std::optional<std::string>());
}

void UpdateController::telemetryError(const updater::UpdateError& error, const std::string& stage) {
    std::string prefix = "updater";
    if (error.domain != updater::UpdateError::ownDomain) {
        prefix = error.domain;
        std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    TelemetryException exception;
    exception.area = "update";
    // The type joins the lower-case domain and the code: domain "NetError" with code 7 gives
    // "neterror_7". The updater's own domain becomes "updater".
    exception.type = prefix + "_" + std::to_string(error.code);
    exception.message = error.localizedDescription;
    exception.extra = {{"stage", stage}};
    environment_.telemetry.track(TelemetryEvent::exception(exception));
}

void UpdateController::didFailToDownload(const updater::UpdateItem&, const updater::UpdateError& error) {
    telemetryError(error, "download");
    assign(phase_, Phase::failed);
    assign(lastError_, std::optional<std::string>(error.localizedDescription));
}

// An abort because there was no update is a normal end of a check: it is neither shown as an error
// nor sent to telemetry.
void UpdateController::didAbort(const updater::UpdateError& error) {
    if (error.isNoUpdateFound()) {
        if (!isInstallPending())
            assign(phase_, Phase::upToDate);
        return;
    }
    assign(phase_, Phase::failed);
    assign(lastError_, std::optional<std::string>(error.localizedDescription));
    telemetryError(error, "abort");
}

void UpdateController::willInstallUpdate(const updater::UpdateItem&) {
    assign(phase_, Phase::installing);
}

// Keeps the updater's install callback for performInstall. The extra tick tries the install
// without waiting for the regular one, and runs only after the updater has its return value.
bool UpdateController::willInstallOnQuit(const updater::UpdateItem&, std::function<void()> installNow) {
    installNow_ = std::move(installNow);
    assign(phase_, Phase::readyToInstall);
    const auto weak = alive_.weak();
    environment_.scheduler.after(std::chrono::milliseconds(0), [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
    return true;
}

void UpdateController::didFinishUpdateCycle(const std::optional<updater::UpdateError>&) {
    if (updater_)
        assign(lastCheck_, updater_->lastUpdateCheckDate());
    // A cycle that ended without any other callback would otherwise leave the phase at checking.
    if (phase_ == Phase::checking)
        assign(phase_, Phase::upToDate);
    resumeCycleWaiters();
}

void UpdateController::willRelaunchApplication() {
    // performInstall has saved the context already; saving again here could replace its choice of
    // background.
    if (!performing_)
        environment_.relaunch.saveContext(!(environment_.appIsActive && environment_.appIsActive()));
}

}  // namespace clipmoor
