// Take recording: start_take, end_take, the end of a take with its judgement, and the documents it
// leaves in the take folder.

#include <charconv>
#include <cmath>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/time/Clock.h"
#include "FlowEngine/CleanTakeCheck.h"
#include "FlowEngine/Studio.h"
#include "FlowEngine/TakeMovie.h"
#include "SettleLimit.h"

namespace clipmoor {
namespace {

using Seconds = Studio::Seconds;
constexpr const char* movieName = "raw.mov";

// Halves round away from zero: 12.36 becomes 123.6, then 124, then 12.4.
double roundedTenth(double value) {
    return std::round(value * 10.0) / 10.0;
}

// Compares whole issues, so the same code with another message is kept as a second entry. The
// first occurrence keeps its place in the list.
void addIssueOnce(std::vector<TakeIssue>& issues, TakeIssue issue) {
    for (const TakeIssue& existing : issues) {
        if (existing == issue)
            return;
    }
    issues.push_back(std::move(issue));
}

}  // namespace

// Every refusal comes before the first side effect, and the take becomes active only in the last
// step. An error while settling, making the recorder or starting it therefore leaves `take_`
// empty, and start_take can be called again.
JSONValue Studio::startTake(const SessionArgs& arguments) {
    const StudioSession current = session(arguments.sessionId);
    if (take_)
        throw ToolError("take_running", "A take is already recording; end_take first.");
    if (!arguments.title || arguments.title->empty())
        throw ToolError(std::string(codes::badRequest), "`title` is required.");
    // An earlier take still waiting for its documents is written first: a new take never loses it.
    if (unwritten_) {
        // If this throws, `unwritten_` keeps the earlier take and no new one begins; the next
        // start_take or end_take tries the write again.
        writeTakeFiles();
        unwritten_.reset();
    }
    // The library makes the take's folder with its id, so two starts never share one.
    const std::string takeId = library_.newTakeId(current.project, clock_.now());
    const std::filesystem::path folder = library_.takeDirectory(current.project, takeId);
    // Settles only when no screen is held yet. A screen left by an earlier call is taken as it
    // stands, so a start right after launch_app does not wait a second time.
    if (!screen_)
        settle(*current.driver, std::nullopt, settleLimit, std::nullopt);
    std::shared_ptr<TakeRecorder> recorder = current.driver->makeRecorder();
    // `t0` is the zero point of the take: the duration and the pointer times are both counted from
    // it.
    const std::uint64_t t0 = recorder->start(folder / movieName);

    ActiveTake take;
    TakeBuilder& b = take.builder;
    b.takeId = takeId;
    b.project = current.project;
    b.title = *arguments.title;
    b.directory = folder;
    b.t0 = t0;
    b.target = current.driver->target();
    b.environment = current.driver->environment();
    take.recorder = std::move(recorder);
    // Must stay behind `recorder->start`: once `take_` is set, prepare, launch_app and another
    // start_take are refused.
    setTake(std::move(take));
    return JSONValue::object(
        {{"ok", JSONValue(true)},
         {"take_id", JSONValue(takeId)},
         {"recording", JSONValue(folder.string())},
         {"next",
          JSONValue("Run the planned steps, one call at a time, each with a caption; then end_take.")}});
}

// Ends the running take, or finishes one whose documents failed to reach the disk. The session
// check comes first, so a caller with a replaced session id cannot end the take of the current
// one.
JSONValue Studio::endTake(const SessionArgs& arguments) {
    session(arguments.sessionId);
    if (!take_) {
        // A take whose documents could not be written is written now.
        if (unwritten_) {
            // The log is moved out only after the write has succeeded. If the write throws,
            // `unwritten_` is still whole and end_take can be repeated.
            writeTakeFiles();
            TakeLog log = std::move(unwritten_->log);
            unwritten_.reset();
            return takeResult(log);
        }
        throw ToolError("no_take", "No take is recording.");
    }
    return takeResult(finishTake());
}

// Needs a running take, since `take_` is dereferenced unchecked. Fixes the end time, stops the
// recorder, judges the steps and writes the documents, in that order, because each stage uses what
// the one before it produced.
TakeLog Studio::finishTake() {
    keepStepSpacing();
    // The extra second lies before `end` is read, so it counts towards the duration and gives the
    // last step some footage after it.
    sleep(Seconds(1.0));
    // Read before the recorder stops, so the time it needs to stop does not lengthen the take.
    const std::uint64_t end = hostNow();
    ActiveTake take = std::move(*take_);
    // Cleared before anything below can fail: an error while judging or writing does not leave a
    // take that still looks as if it were recording.
    setTake(std::nullopt);
    TakeBuilder b = std::move(take.builder);
    b.keyboardStuck = keyboardStuck_;

    const double durationMs = Clock::milliseconds(end, b.t0);
    std::optional<double> scale;
    std::optional<std::vector<PointerSample>> pointer;
    std::string recording = "Take " + b.takeId + " ended after " +
                            CleanTakeCheck::decimal(roundedTenth(durationMs / 1000.0)) + " s";
    // A recorder that fails to stop becomes an issue, not an error of end_take, so the steps and
    // the flow are still saved. `scale` and `pointer` then stay empty, and the issue keeps the
    // take from being clean.
    try {
        const RecordingSummary summary = take.recorder->stop();
        if (summary.frames)
            recording += ", " + std::to_string(*summary.frames) + " frames";
        if (summary.droppedFrames)
            recording += ", dropped " + std::to_string(*summary.droppedFrames) + " frames";
        if (summary.error)
            recording += ", cut short: " + *summary.error;
        scale = summary.scale;
        if (summary.pointer) {
            pointer.emplace();
            for (const HostPointerSample& sample : *summary.pointer) {
                const double t = Clock::milliseconds(sample.hostNs, b.t0);
                // Samples from outside the take are dropped, both ends included in what stays:
                // with a duration of 5000 ms a sample at 5000 is kept and one at 5001 or at -1 is
                // not.
                if (t >= 0 && t <= durationMs)
                    pointer->push_back(PointerSample{t, sample.point});
            }
        }
        if (summary.error)
            addIssueOnce(b.issues,
                         TakeIssue{"recorder", *summary.error + " (the video is cut short)", std::nullopt});
    } catch (...) {
        const ToolError error = ToolError::fromCurrentException();
        recording += ", the recorder failed to stop: " + error.description();
        addIssueOnce(b.issues, TakeIssue{"recorder", error.hint, std::nullopt});
    }
    if (log_)
        log_(recording + ".");

    const std::filesystem::path movie = b.directory / movieName;
    // The movie can only raise `screenChanged`, never clear it. This has to happen before the
    // steps are copied into the log, because the clean check below judges that copy.
    for (std::size_t p : TakeMovie::visiblyChangedSteps(movie, b.steps, durationMs)) {
        if (p < b.steps.size())
            b.steps[p].screenChanged = true;
    }
    std::optional<Size> screenSize;
    if (screen_)
        screenSize = screen_->size;
    TakeLog log(b.takeId, b.project, b.title, iso8601String(clock_.now()), movieName, b.t0, b.target);
    log.display = measureDisplay(movie, screenSize, scale);
    log.durationMs = durationMs;
    log.replayOf = b.replayOf;
    log.steps = b.steps;
    log.events = b.events;
    log.issues = b.issues;
    // Added behind the recorder's issues, which were copied into the log just above.
    for (TakeIssue& issue : CleanTakeCheck::issues(log.steps, screen_, b.keyboardStuck, durationMs))
        log.issues.push_back(std::move(issue));
    // A note does not count against the take by itself: `clean` looks at the issues alone.
    if (b.keyboardStuck && screen_ && screen_->keyboard) {
        log.notes = std::vector<std::string>{
            "The app keeps its keyboard open (dismiss_keyboard had no effect); it stays in the video."};
    }
    std::vector<double> times;
    for (const TakeStep& step : log.steps)
        times.push_back(step.tMs);
    log.renderedEstimateS = CleanTakeCheck::renderedEstimate(times, durationMs);
    // Correct only once the issues of both the recorder and the clean check are in the log.
    log.clean = log.issues.empty();
    log.pointer = std::move(pointer);

    Flow flow;
    flow.version = 1;
    flow.title = b.title;
    flow.sourceTake = b.takeId;
    flow.target = b.target;
    flow.environment = b.environment;
    flow.steps = std::move(b.flowSteps);
    // The log is copied because it is also the return value. When the write throws, this entry
    // survives and the next end_take or start_take picks it up; it is dropped only after success.
    unwritten_ = UnwrittenTake{log, std::move(flow), b.directory, false};
    writeTakeFiles();
    unwritten_.reset();
    return log;
}

// Needs `unwritten_` to be set and leaves clearing it to the caller.
void Studio::writeTakeFiles() {
    UnwrittenTake& pending = *unwritten_;
    // Kept in memory until both documents are on disk, so a full disk or a lost folder costs a retry,
    // not the take.
    if (!pending.logWritten) {
        createPrivateFolders(pending.directory);
        DocumentCoding::writeJSON(pending.log, pending.directory / "events.json");
        // Set only after the JSON write has returned. If flow.yaml then fails, the retry skips the
        // folder and events.json and writes flow.yaml alone.
        pending.logWritten = true;
    }
    DocumentCoding::writeFlow(pending.flow, pending.directory / "flow.yaml");
}

// Works from the log alone and derives the folder from its project and take id, so a take written
// on a retry gets the same answer as one written at once. Without notes in the log the answer
// holds an empty list.
JSONValue Studio::takeResult(const TakeLog& log) const {
    const std::filesystem::path folder = library_.takeDirectory(log.project, log.takeId);
    JSONValue::Array issues, steps, notes;
    for (const TakeIssue& issue : log.issues)
        issues.push_back(
            JSONValue::object({{"code", JSONValue(issue.code)}, {"message", JSONValue(issue.message)}}));
    for (const TakeStep& step : log.steps)
        steps.emplace_back(stepLine(step));
    if (log.notes) {
        for (const std::string& note : *log.notes)
            notes.emplace_back(note);
    }
    return JSONValue::object(
        {{"take_id", JSONValue(log.takeId)},
         {"clean", JSONValue(log.clean)},
         {"issues", JSONValue(std::move(issues))},
         {"steps", JSONValue(std::move(steps))},
         {"rendered_estimate_s", JSONValue(log.renderedEstimateS)},
         {"notes", JSONValue(std::move(notes))},
         {"raw_duration_s", JSONValue(roundedTenth(log.durationMs / 1000.0))},
         {"files", JSONValue::object({{"video", JSONValue((folder / log.video).string())},
                                      {"events", JSONValue((folder / "events.json").string())},
                                      {"flow", JSONValue((folder / "flow.yaml").string())}})},
         {"next",
          JSONValue(log.clean ? "save_flow with this take_id and a short name."
                              : "Fix the issues and record again: launch_app(fresh: true), start_take, "
                                "steps, end_take.")}});
}

// The index is shown from 1 and a missing caption as "-". A failed step with index 2, no caption
// and a time of 12340 ms reads "3. - (", its action, then ", 12.3 s, failed)".
std::string Studio::stepLine(const TakeStep& step) {
    // Never the C library's formatting: the app runs in the user's locale, whose decimal mark may be a comma.
    char seconds[64];
    const auto written =
        std::to_chars(seconds, seconds + sizeof seconds, step.tMs / 1000.0, std::chars_format::fixed, 1);
    // `to_chars` writes no terminating zero, so the text is bounded by `written.ptr`.
    return std::to_string(step.index + 1) + ". " + step.caption.value_or("-") + " (" +
           json::encode(step.action).stringValue().value_or("") + ", " + std::string(seconds, written.ptr) +
           " s" + (step.ok ? "" : ", failed") + ")";
}

// Finds the scale, in video pixels per screen point. The recorder's own value wins; otherwise the
// video's width is divided by the screen's. With neither there is no display entry, rather than a
// guessed one.
std::optional<TakeDisplay> Studio::measureDisplay(const std::filesystem::path& video,
                                                  std::optional<Size> screenSize,
                                                  std::optional<double> scale) const {
    if (screenSize && screenSize->width > 0) {
        if (scale)
            return TakeDisplay{*scale, screenSize, std::nullopt};
        const std::optional<double> width = TakeMovie::naturalWidth(video);
        if (!width || !(*width > 0))
            return std::nullopt;
        // Rounded to two decimals: a video 1180 pixels wide over 393 points is 3.0025, stored as
        // 3.0.
        return TakeDisplay{std::round(*width / screenSize->width * 100.0) / 100.0, screenSize, std::nullopt};
    }
    // Without a usable screen width there is nothing to divide by, so only a scale from the
    // recorder can help.
    if (scale)
        return TakeDisplay{*scale, std::nullopt, std::nullopt};
    return std::nullopt;
}

}  // namespace clipmoor
