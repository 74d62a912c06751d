/*
 * Turns reports of agent tool calls into what the app shows: the running tool, the current take
 * and its steps, the last results and a short log. record takes each report, stamps the last call
 * and passes finished calls on to the log and the take state. The time of the last call is also
 * stored, at most once per interval, through a Store shared with the worker that may do the
 * writing. Everything except that Store is used without a lock, so the monitor's methods belong on
 * one thread.
 */
#include "AppFeature/activity/ActivityMonitor.h"

#include <utility>

#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/json/EnumTexts.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {
namespace {

// A tool without a row is still shown: toolTitle then builds a title from its name.
constexpr json::EnumTexts<ToolId, 24> titles{{
    {ToolId::prepareIOS, "Prepared an iOS app"},
    {ToolId::prepareMacOS, "Prepared a desktop app"},
    {ToolId::launchApp, "Launched the app"},
    {ToolId::observe, "Looked at the screen"},
    {ToolId::screenshot, "Took a screenshot"},
    {ToolId::startTake, "Started a take"},
    {ToolId::endTake, "Finished the take"},
    {ToolId::tap, "Tapped"},
    {ToolId::typeText, "Typed"},
    {ToolId::swipe, "Swiped"},
    {ToolId::scroll, "Scrolled"},
    {ToolId::press, "Pressed a key"},
    {ToolId::waitFor, "Waited"},
    {ToolId::mark, "Marked a moment"},
    {ToolId::render, "Rendered"},
    {ToolId::storyboard, "Looked at the cut"},
    {ToolId::exportVideo, "Exported"},
    {ToolId::saveFlow, "Saved a flow"},
    {ToolId::replayFlow, "Replayed a flow"},
    {ToolId::retake, "Replayed a flow"},
    {ToolId::importVideo, "Imported a video"},
    {ToolId::listMusic, "Browsed music"},
    {ToolId::sendFeedback, "Sent feedback"},
    {ToolId::listTargets, "Listed apps"},
}};

// A string member of an object; none for any other value, a missing key or another type.
const std::string* stringMember(const JSONValue& value, std::string_view key) {
    const JSONValue* member = value.get(key);
    return member ? member->asString() : nullptr;
}

// A call without a result reads like a result without the member.
const std::string* stringMember(const std::optional<JSONValue>& value, std::string_view key) {
    return value ? stringMember(*value, key) : nullptr;
}

// Changes a to z only and ignores the locale, so the bytes of multi-byte characters pass through
// unchanged.
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first match wins: an error hides everything else, then the feedback state, then the caption,
// then the title.
std::optional<std::string> detailOf(const ToolActivity& activity) {
    if (activity.error)
        return excerpt(*activity.error);
    if (auto feedback = ActivityMonitor::feedbackStatusText(activity.tool, activity.result))
        return feedback;
    if (const std::string* caption = stringMember(activity.arguments, "caption"))
        return excerpt(*caption);
    if (const std::string* title = stringMember(activity.arguments, "title"))
        return excerpt(*title);
    return std::nullopt;
}

}  // namespace

// Held by shared pointer, so a write already handed to a worker can finish after the monitor is
// gone. The defaults are only referenced and must live until then. writing is taken before lock,
// and lock is not held while storing, so a new time can be set during a slow write.
struct ActivityMonitor::Store {
    Store(UserDefaults& store, Log log) : defaults(store), logLine(std::move(log)) {}

    UserDefaults& defaults;
    Log logLine;
    std::mutex writing;  // held across a write, so writes never overtake each other
    std::mutex lock;     // guards the fields below
    // The newest time to store, set by the monitor.
    std::optional<SystemTime> wanted;
    // The last time that was stored successfully; empty until the first success in this run.
    std::optional<SystemTime> written;
    // True from a failed write until the next success, which keeps a run of failures to one log
    // line.
    bool failing = false;

    // Stores the newest time asked for, unless a write before this one stored it already.
    void write() {
        std::lock_guard serial(writing);
        std::optional<SystemTime> time;
        {
            std::lock_guard guard(lock);
            // Two writes may be queued for one time: if the first stores 10:05, the second finds
            // wanted equal to written and returns.
            if (!wanted || wanted == written)
                return;
            time = wanted;
        }
        std::optional<std::string> failure;
        try {
            defaults.set(lastCallKey, JSONValue(iso8601String(*time)));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        bool say = false;
        {
            std::lock_guard guard(lock);
            // After a failure written keeps its old value, so the next write does not take the
            // early return above.
            if (!failure)
                written = time;
            // Kept in memory and tried again with the next report and at quit; said once per failing run.
            say = failure && !failing;
            failing = failure.has_value();
        }
        if (say && logLine)
            logLine("could not store the last agent call: " + *failure);
    }
};

ActivityMonitor::ActivityMonitor(UserDefaults& defaults, Scheduler& scheduler, Log log, StoreRunner runner)
    : defaults_(defaults),
      scheduler_(scheduler),
      store_(std::make_shared<Store>(defaults, std::move(log))),
      runStore_(std::move(runner)),
      alive_(this) {
    try {
        // Lets the connection state survive a restart; the rest of the activity starts empty.
        if (const auto stored = defaults_.string(lastCallKey))
            lastCallAt_ = parseISO8601(*stored);
    } catch (const std::exception&) {
        // An unreadable store reads as a user who never connected.
    }
}

ActivityMonitor::~ActivityMonitor() {
    flush();
}

void ActivityMonitor::record(const ToolActivity& activity) {
    const SystemTime now = scheduler_.now();
    // Set before storeLastCall, which hands on the value of lastCallAt_.
    assign(lastCallAt_, now);
    storeLastCall();
    if (activity.kind == ToolActivity::Kind::started)
        assign(runningTool_, excerpt(activity.tool));
    else
        applyFinished(activity, now);
}

void ActivityMonitor::applyFinished(const ToolActivity& activity, SystemTime now) {
    // Whichever call it named: with two calls in flight the first to finish clears it.
    assign(runningTool_, std::nullopt);
    // A failed call is logged but leaves the take as it was: a failed end does not close it.
    if (!activity.error)
        applyTakeState(activity, now);
    // The counter numbers the entries, so two calls of the same tool at the same time stay
    // distinct.
    assign(counter_, counter_ + 1);
    std::vector<Entry> log;
    log.reserve(logLimit);
    log.push_back(Entry{counter_, now, excerpt(activity.tool), detailOf(activity), !activity.error});
    // Newest first, with the oldest dropped. If the limit were 3, entries 7, 6, 5 would become 8,
    // 7, 6.
    for (const Entry& older : log_) {
        if (log.size() == logLimit)
            break;
        log.push_back(older);
    }
    assign(log_, std::move(log));
}

// Start and end open and close the take, and takeTitle_ doubles as the sign that one is open. Any
// other tool, also one with an unknown name, adds its caption as a step while it is.
void ActivityMonitor::applyTakeState(const ToolActivity& activity, SystemTime now) {
    const std::optional<ToolId> tool = tools::named(activity.tool);
    if (tool == ToolId::prepareIOS || tool == ToolId::prepareMacOS) {
        if (const std::string* app = stringMember(activity.result, "app"))
            assign(appName_, excerpt(*app));
    } else if (tool == ToolId::startTake) {
        const std::string* title = stringMember(activity.arguments, "title");
        assign(takeTitle_, title ? excerpt(*title) : std::string("Untitled take"));
        assign(takeStartedAt_, now);
        assign(steps_, std::vector<std::string>{});
    } else if (tool == ToolId::endTake) {
        if (const std::string* id = stringMember(activity.result, "take_id")) {
            const std::string shownId = excerpt(*id);
            // Reads the title before it is cleared below; a take whose start was not seen is shown
            // by its id.
            assign(lastTake_, FinishedTake{shownId, takeTitle_.value_or(shownId)});
        }
        assign(takeTitle_, std::nullopt);
        assign(takeStartedAt_, std::nullopt);
    } else if (tool == ToolId::importVideo) {
        // A listing of recordings has no take id and changes nothing.
        if (const std::string* id = stringMember(activity.result, "take_id"))
            assign(lastImport_, excerpt(*id));
    } else if (takeTitle_) {
        const std::string* caption = stringMember(activity.arguments, "caption");
        if (caption && !caption->empty()) {
            // The list is changed in place rather than through assign, so the observers are told
            // by hand.
            steps_.push_back(excerpt(*caption));
            observers_.notify();
        }
    }
}

// Ends the current take through stopTake_. With no take open, a stop under way or no action set,
// finished runs at once. The take itself is not cleared here; that happens when the finished end
// call is reported to record.
void ActivityMonitor::stop(std::function<void()> finished) {
    if (!takeTitle_ || stopping_ || !stopTake_) {
        if (finished)
            finished();
        return;
    }
    assign(stopping_, true);
    // Once the monitor is gone this does nothing, and finished is not called either.
    auto done = alive_.guard([finished](ActivityMonitor& self) {
        self.assign(self.stopping_, false);
        if (finished)
            finished();
    });
    try {
        stopTake_(done);
    } catch (const std::exception&) {
        // An action that could not even start leaves the button usable again.
        done();
    }
}

// Limits how often the time is stored. The first report writes at once; later ones inside the
// interval share one delayed write, which stores the newest time. With an interval of 10 s and a
// write at 100 s, a report at 104 s books a write in 6 s, and one at 108 s is covered by it.
void ActivityMonitor::storeLastCall() {
    unwritten_ = true;
    if (writeDue_)
        return;
    // The monotonic clock keeps the spacing right when the wall clock is changed.
    const std::chrono::nanoseconds now = scheduler_.monotonic();
    if (!lastWrite_ || now - *lastWrite_ >= writeInterval) {
        writeLastCall();
        return;
    }
    writeDue_ = true;
    // Rounded up to whole milliseconds, so the timer does not fire before the interval is over.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*lastWrite_ + writeInterval - now);
    scheduler_.after(wait, alive_.guard([](ActivityMonitor& self) {
        self.writeDue_ = false;
        self.writeLastCall();
    }));
}

void ActivityMonitor::flush() {
    // Also a time whose write was handed over and failed.
    unwritten_ = true;
    // Writes on the calling thread, after any write still running on a worker. If the time is
    // stored already, the Store returns without writing.
    writeLastCall(true);
}

void ActivityMonitor::writeLastCall(bool now) {
    if (!unwritten_ || !lastCallAt_)
        return;
    // Counts from the hand-over, not from the end of the write, so a failing store is not tried
    // more often.
    lastWrite_ = scheduler_.monotonic();
    unwritten_ = false;
    {
        std::lock_guard guard(store_->lock);
        store_->wanted = lastCallAt_;
    }
    // A write that fails is tried again with the store's newest time: the next report's or the quit's.
    if (now || !runStore_) {
        store_->write();
        return;
    }
    // Captures the Store and not the monitor, which may be destroyed before the worker gets to it.
    runStore_([store = store_] { store->write(); });
}

std::string ActivityMonitor::toolTitle(std::string_view tool) {
    if (const std::optional<ToolId> id = tools::named(tool)) {
        if (const std::string_view title = json::textOf(titles, *id); !title.empty())
            return std::string(title);
    }
    // Builds a title from the name: "open_settings" becomes "Open Settings", as each underscore
    // turns into a space and the letter after it into a capital.
    std::string title = excerpt(tool);
    bool wordStart = true;
    for (char& c : title) {
        if (c == '_')
            c = ' ';
        c = wordStart ? asciiUpper(c) : asciiLower(c);
        wordStart = c == ' ';
    }
    return title;
}

// Gives the user a line on a feedback call, or none for other tools, an unknown status or a sent
// report without a reference.
std::optional<std::string> ActivityMonitor::feedbackStatusText(std::string_view tool,
                                                               const std::optional<JSONValue>& result) {
    if (tools::named(tool) != ToolId::sendFeedback)
        return std::nullopt;
    const std::string* status = stringMember(result, "status");
    if (!status)
        return std::nullopt;
    if (*status == "sent" || *status == "duplicate") {
        const std::string* reference = stringMember(result, "reference");
        if (!reference)
            return std::nullopt;
        return excerpt(*reference) + " sent to the Clipmoor team";
    }
    if (*status == "queued")
        return "Saved, sends when online";
    if (*status == "awaiting_user" || *status == "sending") {
        // The result has a value here, since the status was read from it. Only a needs_user of
        // true means waiting; a missing one reads as uploading.
        const JSONValue* needsUser = result->get("needs_user");
        const bool waiting = needsUser && needsUser->boolValue() == true;
        return waiting ? "Waiting for you in Send Feedback" : "Uploading";
    }
    return std::nullopt;
}

bool isAgentConnected(const std::optional<SystemTime>& lastCallAt, SystemTime now) {
    if (!lastCallAt)
        return false;
    // Both ways: a wall clock set back must not show an agent connected for as long as it was moved.
    const auto age = now - *lastCallAt;
    // Both ends are exclusive: an age of exactly the window no longer counts as connected.
    return age < agentConnectedWindow && age > -agentConnectedWindow;
}

// The monitor is captured by reference and has to outlive the posted call.
void stopTakeAction(ActivityMonitor& monitor, MainExecutor& main) {
    main.post([&monitor] { monitor.stop(); });
}

// Builds the action that stop runs: endTake blocks on a worker and done comes back on the main
// executor. The pool and the executor are kept by address and must outlive the action.
ActivityMonitor::StopAction stopTakeOnWorker(std::function<void()> endTake, BlockingPool& pool,
                                             MainExecutor& main) {
    return [endTake = std::move(endTake), &pool, &main](std::function<void()> done) {
        const bool queued = pool.post([endTake, done, &main] {
            try {
                endTake();
            } catch (...) {
                // The router answers failures itself; whatever else escaped, the button must come back.
            }
            main.post(done);
        });
        // A pool that refuses the job would otherwise leave the monitor in its stopping state,
        // with later stops ignored.
        if (!queued)
            main.post(done);
    };
}

}  // namespace clipmoor
