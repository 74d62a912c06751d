/*
 * Runs the app's updates on three threads: a scheduler decides when a background check is due, a
 * worker does the fetching, unpacking and swapping one job at a time, and the main thread keeps
 * the state of the cycle and calls the delegate and the user driver. Jobs go to the worker through
 * enqueue, and results come back through post as calls on Core. A full update runs from startCycle
 * through check, foundUpdate, download, staged and installAfterSession to swapAndRelaunch and
 * relaunching. session_ admits one check, download or install at a time and is given back in
 * endCycle. State shared between threads sits behind mutex_, while the found and staged updates
 * belong to the main thread alone.
 */
#include "Updater/StandardUpdater.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "DemoCore/process/Threads.h"
#include "Updater/BundleInstaller.h"
#include "Updater/BundleRelaunch.h"
#include "Updater/UpdateFailure.h"
#include "Updater/UpdateFeed.h"

namespace clipmoor::updater {

namespace fs = std::filesystem;

namespace {

// Decides who hears of the outcome: a userInitiated cycle also shows the update window, a
// background one reports to the delegate alone.
enum class Cycle { background, userInitiated };
// What follows a download: offering the update to the delegate, or installing it at once (the
// user chose install in the update window).
enum class AfterDownload { offer, install };

UpdateError ownError(std::int64_t code, std::string description) {
    return UpdateError{UpdateError::ownDomain, code, std::move(description)};
}

// Three results: the exact texts "true" and "false", and nullopt for the rest, such as "1",
// "TRUE", a missing setting or a store without a read function. The constructor turns nullopt into
// its default.
std::optional<bool> readFlag(const UpdaterSettingsStore& store, const char* key) {
    if (!store.read)
        return std::nullopt;
    const auto text = store.read(key);
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

// Reads back what startCycle stored, whole seconds since the clock's epoch. The number must fill
// the text: "1700000000" is taken, while "1700000000x", " 17", an empty text or a number too big
// for 64 bits gives nullopt, as if no check had been made.
std::optional<SystemTime> readTime(const UpdaterSettingsStore& store) {
    if (!store.read)
        return std::nullopt;
    const auto text = store.read(lastCheckKey);
    if (!text)
        return std::nullopt;
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return SystemTime(std::chrono::seconds(seconds));
}

}  // namespace

class StandardUpdater::Core : public std::enable_shared_from_this<Core> {
  public:
    // The installer and the pid are built from env_, not from the parameter, which has been moved
    // from by then. A relaunchAfterPid of zero or less means this process is the one whose exit
    // the relaunch waits for.
    Core(UpdaterEnvironment environment, UpdaterDelegate& delegate, UpdaterUserDriver& userDriver)
        : env_(std::move(environment)),
          delegate_(delegate),
          userDriver_(userDriver),
          installer_(env_.bundle, env_.publicKey),
          pid_(env_.relaunchAfterPid > 0 ? env_.relaunchAfterPid : ::getpid()) {
        // Neither thread runs yet, so the guarded fields are filled without the lock. Both
        // switches count as on until a stored "false" says otherwise.
        autoChecks_ = readFlag(env_.settings, automaticChecksKey).value_or(true);
        autoDownloads_ = readFlag(env_.settings, automaticDownloadsKey).value_or(true);
        lastCheck_ = readTime(env_.settings);
        startedAt_ = env_.clock->now();
    }

    // Must end both threads before any member goes, because jobs and fetches hold this and the
    // address of cancel_. Jobs still in the queue are dropped; a job already running is waited
    // for.
    ~Core() {
        {
            // Set under the mutex so that a thread between testing stopping_ and going to sleep
            // cannot miss the notification below.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cancel_ = true;
        workerWake_.notify_all();
        scheduleWake_.notify_all();
        // A thread is not joinable if start never got as far as launching it, for instance because
        // launching the other one threw.
        if (worker_.joinable())
            worker_.join();
        if (scheduler_.joinable())
            scheduler_.join();
    }

    // Kept apart from the constructor because post relies on weak_from_this, which is empty until
    // make_shared has finished. The removal is queued before the worker exists, so it is the first
    // job to run and cannot touch a folder staged by this run.
    void start() {
        enqueue([this] { installer_.removeLeftovers(); });
        worker_ = startThread([this] { runWorker(); });
        scheduler_ = startThread([this] { runSchedule(); });
    }

    bool canCheck() const {
        std::lock_guard lock(mutex_);
        return canCheck_;
    }
    bool session() const {
        std::lock_guard lock(mutex_);
        return session_;
    }
    std::optional<SystemTime> lastCheck() const {
        std::lock_guard lock(mutex_);
        return lastCheck_;
    }
    bool automaticChecks() const {
        std::lock_guard lock(mutex_);
        return autoChecks_;
    }
    bool automaticDownloads() const {
        std::lock_guard lock(mutex_);
        return autoDownloads_;
    }

    // Stores the value outside the lock, then wakes the scheduler, which may be asleep on a due
    // time worked out with the old value.
    void setAutomaticChecks(bool value) {
        {
            std::lock_guard lock(mutex_);
            autoChecks_ = value;
        }
        storeSetting(automaticChecksKey, value ? "true" : "false");
        scheduleWake_.notify_all();
    }

    // Needs no wake-up: foundUpdate reads the flag at the moment a background check has found
    // something.
    void setAutomaticDownloads(bool value) {
        {
            std::lock_guard lock(mutex_);
            autoDownloads_ = value;
        }
        storeSetting(automaticDownloadsKey, value ? "true" : "false");
    }

    // A setting that cannot be stored (a settings file made a folder, read-only, a full disk) is
    // told and otherwise ignored: the value holds for this run, and the update goes on.
    void storeSetting(const char* key, const std::string& value) {
        if (!env_.settings.write)
            return;
        try {
            env_.settings.write(key, value);
        } catch (const std::exception& error) {
            if (env_.log)
                env_.log(std::string("update setting ") + key + " could not be stored: " + error.what());
        }
    }

    // Call it on the main thread, since observers_ has no lock. The current value is posted rather
    // than passed at once, so it comes after changes already queued. With such a change pending
    // the new observer may hear the same value twice, but the last call carries the latest one.
    void observe(std::function<void(bool)> observer) {
        observers_.push_back(observer);
        post([observer, value = canCheck()](Core&) { observer(value); });
    }

    // Asks for an early check: runSchedule takes the earlier of the normal due time and this
    // moment plus resetDelay. A reset can therefore bring a check forward but not put it off.
    void resetCycle() {
        {
            std::lock_guard lock(mutex_);
            resetAt_ = env_.clock->now();
        }
        scheduleWake_.notify_all();
    }

    // Main thread from here on, unless a function says otherwise.

    void startCycle(Cycle cycle) {
        SystemTime now = env_.clock->now();
        {
            // Test and claim happen under one lock, and a second request during a session is
            // dropped without a report. The check time is noted at the start, so a check that
            // fails also counts and the next one waits a full interval.
            std::lock_guard lock(mutex_);
            if (session_)
                return;
            session_ = true;
            lastCheck_ = now;
        }
        storeSetting(
            lastCheckKey,
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
        // The due time depends on lastCheck_, which has just moved.
        scheduleWake_.notify_all();
        setCanCheck(false);
        // feedURL is called here, while still on the main thread; the worker gets the finished
        // string. Capturing this is fine for a job because the destructor joins the worker first.
        enqueue([this, url = delegate_.feedURL(), cycle] { check(url, cycle); });
    }

    void installFound() {
        if (ready_) {
            install();
            return;
        }
        // found_ is tested first so that no session is claimed when there is nothing to download.
        // If another session is running, the request is dropped, unlike install, which waits for
        // the end of it.
        if (!found_ || !beginSession())
            return;
        enqueue([this, item = *found_] { download(item, AfterDownload::install); });
    }

  private:
    // Claims the session for a download or an install. On true the caller owes an endCycle on each
    // path that does not end in a relaunch, or later checks stay blocked.
    bool beginSession() {
        {
            std::lock_guard lock(mutex_);
            if (session_)
                return false;
            session_ = true;
        }
        setCanCheck(false);
        return true;
    }

    // Observers hear of real changes alone: setting the same value again posts nothing. The lock
    // is released before posting, so no observer runs while mutex_ is held.
    void setCanCheck(bool value) {
        {
            std::lock_guard lock(mutex_);
            if (canCheck_ == value)
                return;
            canCheck_ = value;
        }
        post([value](Core& core) {
            for (const auto& observer : core.observers_)
                observer(value);
        });
    }

    // Gives the session back before telling the delegate, so the delegate may start a new cycle
    // from inside the callback.
    void endCycle(const std::optional<UpdateError>& error) {
        {
            std::lock_guard lock(mutex_);
            session_ = false;
        }
        setCanCheck(true);
        delegate_.didFinishUpdateCycle(error);
        // The flag is cleared before install runs, because install may set it again when the
        // delegate has just begun another cycle. Clearing it afterwards would lose that waiting
        // install.
        if (std::exchange(installAfterCycle_, false))
            install();
    }

    // Having nothing newer is passed on as an error with the code noUpdateFound, so the delegate
    // sees it in didFinishUpdateCycle too and has to tell it from a failure by the code.
    void noUpdate(Cycle cycle) {
        const UpdateError error =
            ownError(UpdateError::noUpdateFound, "You have the newest version of the app");
        delegate_.didNotFindUpdate();
        if (cycle == Cycle::userInitiated)
            userDriver_.showUpdateWindow(std::nullopt, error);
        endCycle(error);
    }

    // A user's check stops at the window, and the download waits for installFound. A background
    // check goes on by itself: with build 12 staged, a feed offering 12 offers the staged copy
    // again, while 13 is downloaded if automatic downloads are on.
    void foundUpdate(const FeedItem& item, Cycle cycle) {
        found_ = item;
        delegate_.didFindValidUpdate(item.updateItem());
        if (cycle == Cycle::userInitiated) {
            userDriver_.showUpdateWindow(item.updateItem(), std::nullopt);
            endCycle(std::nullopt);
        } else if (ready_ && readyItem_->build >= item.build) {
            offerInstall();
            endCycle(std::nullopt);
        } else if (automaticDownloads()) {
            // The one branch without endCycle: the session stays claimed through the download, and
            // staged, downloadFailed or aborted ends it.
            enqueue([this, item] { download(item, AfterDownload::offer); });
        } else {
            endCycle(std::nullopt);
        }
    }

    void aborted(const UpdateError& error, Cycle cycle) {
        delegate_.didAbort(error);
        if (cycle == Cycle::userInitiated)
            userDriver_.showUpdateWindow(std::nullopt, error);
        endCycle(error);
    }

    // A failed transfer has its own delegate call instead of didAbort; other trouble in download
    // goes to aborted.
    void downloadFailed(const FeedItem& item, const UpdateError& error) {
        delegate_.didFailToDownload(item.updateItem(), error);
        endCycle(error);
    }

    // The new update takes the place of an older staged one, whose folder the worker deletes so
    // that disk work stays off the main thread.
    void staged(const FeedItem& item, const StagedUpdate& update, AfterDownload after) {
        if (ready_)
            enqueue([folder = ready_->folder] { removeFolder(folder); });
        ready_ = update;
        readyItem_ = item;
        // The session claimed in installFound is still held here. Calling install instead would
        // find it taken and put the install off.
        if (after == AfterDownload::install) {
            installAfterSession();
            return;
        }
        offerInstall();
        endCycle(std::nullopt);
    }

    // Needs ready_ and readyItem_ to be set. The handler holds a weak pointer, so keeping it does
    // not keep Core alive, and calling it after Core is gone does nothing. The executor is a plain
    // pointer and has to outlive the handler.
    void offerInstall() {
        std::weak_ptr<Core> weak = weak_from_this();
        MainExecutor* main = env_.main;
        // The delegate may call this later from anywhere; the install itself runs on the main thread.
        auto installNow = [weak, main] {
            main->post([weak] {
                if (auto core = weak.lock())
                    core->install();
            });
        };
        delegate_.willInstallOnQuit(readyItem_->updateItem(), installNow);
    }

    // Can be called repeatedly and late: a second call during an install, or one after the staged
    // update was dropped, returns at once.
    void install() {
        if (installing_ || !ready_)
            return;
        if (!beginSession()) {
            // A check is running; the install waits for its end.
            installAfterCycle_ = true;
            return;
        }
        installAfterSession();
    }

    // Expects the session to be claimed and ready_ to be set. The job gets its own copy of the
    // staged update, so the worker does not read main-thread state.
    void installAfterSession() {
        installing_ = true;
        delegate_.willInstallUpdate(readyItem_->updateItem());
        enqueue([this, update = *ready_] { swapAndRelaunch(update); });
    }

    // A staged update gets one attempt. Its folder and both records are dropped, so a later check
    // downloads it afresh instead of offering the copy that failed.
    void installFailed(const UpdateError& error) {
        installing_ = false;
        if (ready_)
            enqueue([folder = ready_->folder] { removeFolder(folder); });
        ready_.reset();
        readyItem_.reset();
        delegate_.didAbort(error);
        endCycle(error);
    }

    // There is no endCycle here: session_ and installing_ stay set, so no new check or install
    // begins while the app is quitting.
    void relaunching() {
        delegate_.willRelaunchApplication();
        if (env_.terminateApplication)
            env_.terminateApplication();
    }

    // Worker thread.

    static void removeFolder(const fs::path& folder) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Update hosts hand archives to their mirrors: redirects are followed, to https only.
    net::FetchOptions fetchOptions(const net::FetchLimits& limits) const {
        return {.limits = limits, .redirects = net::Redirects::httpsOnly, .cancel = &cancel_};
    }

    // Posts one outcome: foundUpdate, noUpdate or aborted. UpdateFailure is caught first to keep
    // its own code; any other exception, such as one from the network, becomes feedFailed.
    void check(const std::string& url, Cycle cycle) {
        try {
            const std::string text = net::fetchText(url, maximumFeedBytes, fetchOptions(env_.feedLimits));
            const auto best = newestUpdate(parseFeed(text), env_.runningBuild);
            if (best) {
                post([item = *best, cycle](Core& core) { core.foundUpdate(item, cycle); });
            } else {
                post([cycle](Core& core) { core.noUpdate(cycle); });
            }
        } catch (const UpdateFailure& failure) {
            post([error = failure.error(), cycle](Core& core) { core.aborted(error, cycle); });
        } catch (const std::exception& failure) {
            const UpdateError error = ownError(
                UpdateError::feedFailed, std::string("The update feed could not be read: ") + failure.what());
            post([error, cycle](Core& core) { core.aborted(error, cycle); });
        }
    }

    void download(const FeedItem& item, AfterDownload after) {
        // Declared outside the try so that the handler below knows whether there is a folder to
        // delete.
        std::optional<fs::path> folder;
        try {
            // Tested before the folder and the transfer, so a build without a key fails at once
            // instead of after a long download.
            if (env_.publicKey.empty()) {
                throw UpdateFailure(UpdateError::signatureInvalid,
                                    "Updates cannot be verified: this build has no update signing key");
            }
            folder = installer_.makeStagingFolder();
            const fs::path archive = *folder / "update.tar.gz";
            // The inner try exists to tell a failed transfer from a failed unpacking or signature,
            // since the two are reported through different delegate calls.
            try {
                net::fetchToFile(item.archiveURL, archive, item.length, fetchOptions(env_.archiveLimits));
            } catch (const net::FetchError& failure) {
                removeFolder(*folder);
                const UpdateError error =
                    ownError(UpdateError::downloadFailed,
                             std::string("The update could not be downloaded: ") + failure.what());
                post([item, error](Core& core) { core.downloadFailed(item, error); });
                return;
            }
            const StagedUpdate update = installer_.stage(*folder, archive, item.signature, env_.runningBuild);
            // Unpacking is done, so the archive is dead weight in the folder. If removing it
            // throws, the outer handler discards the whole folder.
            fs::remove(archive);
            post([item, update, after](Core& core) { core.staged(item, update, after); });
        } catch (const std::exception& failure) {
            if (folder)
                removeFolder(*folder);
            const auto* known = dynamic_cast<const UpdateFailure*>(&failure);
            const UpdateError error =
                known != nullptr ? known->error() : ownError(UpdateError::installFailed, failure.what());
            // A download started with install was asked for by the user, so its failure is shown
            // in the window; an automatic one stays quiet.
            const Cycle cycle = after == AfterDownload::install ? Cycle::userInitiated : Cycle::background;
            post([error, cycle](Core& core) { core.aborted(error, cycle); });
        }
    }

    // The order is swap, arrange the relaunch, then quit. The app is told to terminate only after
    // both earlier steps have succeeded.
    void swapAndRelaunch(const StagedUpdate& update) {
        try {
            installer_.swapIn(update);
        } catch (const std::exception& failure) {
            postInstallFailure(failure);
            return;
        }
        try {
            relaunchWhenExited(installer_.installedBundle(), pid_, env_.publicKey);
        } catch (const std::exception& failure) {
            // The previous version stays the installed one until a relaunch is sure to happen.
            installer_.swapBack(update);
            postInstallFailure(failure);
            return;
        }
        post([](Core& core) { core.relaunching(); });
    }

    // An UpdateFailure keeps the code it was thrown with; other exceptions are reported as
    // installFailed with their own text.
    void postInstallFailure(const std::exception& failure) {
        const auto* known = dynamic_cast<const UpdateFailure*>(&failure);
        const UpdateError error =
            known != nullptr ? known->error() : ownError(UpdateError::installFailed, failure.what());
        post([error](Core& core) { core.installFailed(error); });
    }

    // Threads and queues.

    void post(std::function<void(Core&)> work) {
        env_.main->post([weak = weak_from_this(), work = std::move(work)] {
            if (auto core = weak.lock())
                work(*core);
        });
    }

    // Jobs run one after another in the order queued, so two of them never touch the staging
    // folders at the same time.
    void enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        workerWake_.notify_one();
    }

    void runWorker() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                workerWake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Tested before the queue is read, so shutdown does not work through the jobs
                // still waiting.
                if (stopping_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job runs without the lock. Holding it through a download would block the main
            // thread in getters such as canCheck.
            try {
                job();
            } catch (...) {
                // Every job reports its own failures; nothing may end the worker.
            }
        }
    }

    // Holds the lock from reading the state until it waits, so a setter cannot slip a change in
    // between and have its wake-up lost. Each wake-up, whatever its cause, works the due time out
    // again.
    void runSchedule() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const SystemTime now = env_.clock->now();
            if (!autoChecks_) {
                // The 24 hours only bound the sleep; setAutomaticChecks wakes the loop as soon as
                // checks are turned on.
                env_.clock->waitUntil(lock, scheduleWake_, now + std::chrono::hours(24));
                continue;
            }
            // A last check in the future (the clock was set back) counts as now.
            SystemTime base = std::min(lastCheck_.value_or(startedAt_), now);
            // Covers a posted check that has not run yet or was dropped because a session was
            // busy. Without it the due time would stay in the past and the loop would post again
            // and again.
            if (lastScheduledAttempt_)
                base = std::max(base, *lastScheduledAttempt_);
            // With no earlier check the base is startedAt_, so the first one comes a full interval
            // after launch. For example, with an interval of 24 hours and a last check at 10:00,
            // the next is due at 10:00 tomorrow; a reset at 15:00 with a delay of 10 seconds moves
            // it to 15:00:10 today.
            SystemTime due = base + env_.checkInterval;
            if (resetAt_)
                due = std::min(due, *resetAt_ + env_.resetDelay);
            if (now < due) {
                env_.clock->waitUntil(lock, scheduleWake_, due);
                continue;
            }
            lastScheduledAttempt_ = now;
            resetAt_.reset();
            // Released while posting, because startCycle takes the same mutex and an executor
            // might run the work at once.
            lock.unlock();
            post([](Core& core) { core.startCycle(Cycle::background); });
            lock.lock();
        }
    }

    // Has to stay ahead of installer_ and pid_, which are initialised from it in declaration
    // order.
    UpdaterEnvironment env_;
    UpdaterDelegate& delegate_;
    UpdaterUserDriver& userDriver_;
    BundleInstaller installer_;
    pid_t pid_;

    // Guards the queue, the flags and the times below. cancel_ is atomic instead, since a running
    // fetch is given its address and does not hold the lock.
    mutable std::mutex mutex_;
    std::condition_variable workerWake_;
    std::condition_variable scheduleWake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    bool canCheck_ = true;
    bool session_ = false;
    bool autoChecks_ = true;
    bool autoDownloads_ = true;
    std::optional<SystemTime> lastCheck_;
    SystemTime startedAt_;
    std::optional<SystemTime> lastScheduledAttempt_;
    std::optional<SystemTime> resetAt_;

    // Main thread only.
    std::vector<std::function<void(bool)>> observers_;
    std::optional<FeedItem> found_;
    // Set and cleared together with readyItem_; code that has tested ready_ dereferences
    // readyItem_ without a test of its own.
    std::optional<StagedUpdate> ready_;
    std::optional<FeedItem> readyItem_;
    bool installing_ = false;
    // An install was asked for while a session was running; endCycle carries it out.
    bool installAfterCycle_ = false;

    std::thread worker_;
    std::thread scheduler_;
};

StandardUpdater::StandardUpdater(UpdaterEnvironment environment, UpdaterDelegate& delegate,
                                 UpdaterUserDriver& userDriver)
    : core_(std::make_shared<Core>(std::move(environment), delegate, userDriver)) {
    // Comes after make_shared has returned, so that work posted by the new threads can find its
    // Core.
    core_->start();
}

// Letting go of the last reference runs ~Core, so destruction can block until the running job has
// returned.
StandardUpdater::~StandardUpdater() = default;

bool StandardUpdater::canCheckForUpdates() const {
    return core_->canCheck();
}
void StandardUpdater::observeCanCheckForUpdates(std::function<void(bool)> observer) {
    core_->observe(std::move(observer));
}
bool StandardUpdater::sessionInProgress() const {
    return core_->session();
}
std::optional<SystemTime> StandardUpdater::lastUpdateCheckDate() const {
    return core_->lastCheck();
}
bool StandardUpdater::automaticallyChecksForUpdates() const {
    return core_->automaticChecks();
}
void StandardUpdater::setAutomaticallyChecksForUpdates(bool value) {
    core_->setAutomaticChecks(value);
}
bool StandardUpdater::automaticallyDownloadsUpdates() const {
    return core_->automaticDownloads();
}
void StandardUpdater::setAutomaticallyDownloadsUpdates(bool value) {
    core_->setAutomaticDownloads(value);
}
void StandardUpdater::checkForUpdatesInBackground() {
    core_->startCycle(Cycle::background);
}
void StandardUpdater::checkForUpdates() {
    core_->startCycle(Cycle::userInitiated);
}
void StandardUpdater::resetUpdateCycleAfterShortDelay() {
    core_->resetCycle();
}
void StandardUpdater::installFoundUpdate() {
    core_->installFound();
}

}  // namespace clipmoor::updater
