#pragma once
// The app's live picture of what the agent does through the MCP server: when it last called, the
// call in flight, the app it prepared, the take being recorded with its steps' captions, the take
// finished last and the most recent finished calls. The tool router's started and finished
// reports are its only input; the one other change is the user's stop of a recording.
//
// Main thread only: every field is read and written there, and views subscribe through `observe`
// (notified only when a field really changes). Text from a client (tool names, captions, titles,
// hints) is kept as a bounded excerpt, so a huge text from a client never makes the model grow with it.
//
// Only the last call's time outlives the process ("LastAgentCallAt", ISO-8601 UTC text). Storing it
// never fails a report: the time stays in memory when the defaults cannot be written, the first
// report writes at once, later ones at most once a second, and `flush` (at quit) writes the rest.
// A write (a file replaced and synced) goes through the store runner, so the app's main thread never
// waits on the disk: a sync behind an export's megabytes held it for over a second. Writes run one at
// a time and each stores the newest time asked for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppFeature/ToolActivity.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

class ActivityMonitor {
  public:
    // One row of the log: a finished call.
    struct Entry {
        std::int64_t id = 0;  // the counter after this report: 1 for the first finished call
        SystemTime date;
        std::string tool;
        std::optional<std::string> detail;
        bool ok = true;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct FinishedTake {
        std::string id;
        std::string title;
        friend bool operator==(const FinishedTake&, const FinishedTake&) = default;
    };

    // Ends the studio's running take; called on the main thread, and calls `done` on the main
    // thread once the attempt is over, whatever it achieved.
    using StopAction = std::function<void(std::function<void()> done)>;
    // Where a line about the defaults that could not be written goes; none: nowhere. Called on the
    // thread the write runs on.
    using Log = std::function<void(const std::string& line)>;
    // Runs a write of the stored time, away from the main thread in the app (its blocking pool);
    // none: at once on the caller's thread.
    using StoreRunner = std::function<void(std::function<void()> write)>;

    static constexpr std::string_view lastCallKey = "LastAgentCallAt";
    static constexpr std::size_t logLimit = 30;
    // Between two writes of the last call's time.
    static constexpr std::chrono::seconds writeInterval{1};

    // Reads the last call's time from `defaults`. Both outlive the monitor, and the defaults outlive
    // every write the runner was handed.
    ActivityMonitor(UserDefaults& defaults, Scheduler& scheduler, Log log = {}, StoreRunner runner = {});
    // Writes a time not yet stored (see flush).
    ~ActivityMonitor();
    ActivityMonitor(const ActivityMonitor&) = delete;
    ActivityMonitor& operator=(const ActivityMonitor&) = delete;

    // Applies one report of the router. Never fails.
    void record(const ToolActivity& activity);

    // Asks the stop action to end the running take. Does nothing while no take is recording, a
    // stop is already running, or no action is installed; `finished` (optional) runs on the main
    // thread when this stop is over, or at once when there was nothing to do.
    void stop(std::function<void()> finished = {});
    void setStopTake(StopAction action) { stopTake_ = std::move(action); }
    bool hasStopTake() const { return static_cast<bool>(stopTake_); }

    // Stores the last call's time now, on the caller's thread, if it is not stored yet (at quit).
    // Never fails.
    void flush();

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

    const std::optional<SystemTime>& lastCallAt() const { return lastCallAt_; }
    const std::optional<std::string>& runningTool() const { return runningTool_; }
    const std::optional<std::string>& appName() const { return appName_; }
    // Present exactly while a take is recording.
    const std::optional<std::string>& takeTitle() const { return takeTitle_; }
    const std::optional<SystemTime>& takeStartedAt() const { return takeStartedAt_; }
    const std::vector<std::string>& steps() const { return steps_; }
    const std::optional<FinishedTake>& lastTake() const { return lastTake_; }
    // The take id of the recording the agent imported last (import_video), which adds a take to
    // the library as a finished one does.
    const std::optional<std::string>& lastImport() const { return lastImport_; }
    // Newest first, at most `logLimit`.
    const std::vector<Entry>& log() const { return log_; }
    bool stopping() const { return stopping_; }
    std::int64_t counter() const { return counter_; }
    // True once any call was ever recorded for this user (the time persists across launches).
    bool hasConnected() const { return lastCallAt_.has_value(); }

    // The past-tense title of a log row ("Tapped"); a tool without one is titled from its name,
    // each "_" a space and each word capitalised ("doctor" -> "Doctor").
    static std::string toolTitle(std::string_view tool);
    // The detail of a send_feedback call from its result, or none.
    static std::optional<std::string> feedbackStatusText(std::string_view tool,
                                                         const std::optional<JSONValue>& result);

  private:
    void applyFinished(const ToolActivity& activity, SystemTime now);
    void applyTakeState(const ToolActivity& activity, SystemTime now);
    // What the writes share, also after the monitor is gone.
    struct Store;
    void storeLastCall();
    void writeLastCall(bool now = false);
    template <class T, class U>
    void assign(T& field, U&& value) {
        assignChanged(field, std::forward<U>(value), observers_);
    }

    UserDefaults& defaults_;
    Scheduler& scheduler_;
    std::shared_ptr<Store> store_;
    StoreRunner runStore_;
    StopAction stopTake_;
    Observers observers_;

    std::optional<SystemTime> lastCallAt_;
    std::optional<std::string> runningTool_;
    std::optional<std::string> appName_;
    std::optional<std::string> takeTitle_;
    std::optional<SystemTime> takeStartedAt_;
    std::vector<std::string> steps_;
    std::optional<FinishedTake> lastTake_;
    std::optional<std::string> lastImport_;
    std::vector<Entry> log_;
    bool stopping_ = false;
    std::int64_t counter_ = 0;

    // The stored time lags the one in memory until the next write.
    bool unwritten_ = false;
    bool writeDue_ = false;  // a timer will write
    std::optional<std::chrono::nanoseconds> lastWrite_;
    Lifetime<ActivityMonitor> alive_;
};

// An agent counts as connected while its last call is less than 600 s old.
inline constexpr std::chrono::seconds agentConnectedWindow{600};
bool isAgentConnected(const std::optional<SystemTime>& lastCallAt, SystemTime now);

// The Stop Take buttons' one action: the monitor's stop, run on the main thread.
void stopTakeAction(ActivityMonitor& monitor, MainExecutor& main);

// The service container's stop action: `endTake` (the router's blocking end_take) runs on a worker
// of `pool`, so the main thread stays free to record the reports it makes; `done` comes back
// through `main`, also when the pool refuses the work or `endTake` throws.
ActivityMonitor::StopAction stopTakeOnWorker(std::function<void()> endTake, BlockingPool& pool,
                                             MainExecutor& main);

}  // namespace clipmoor
