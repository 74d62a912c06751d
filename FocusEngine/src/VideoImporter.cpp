/*
 * Brings an existing screen recording into the library as a take, and lists recent movies that
 * could be imported. An import first checks and samples the movie, then detects keyboard ranges
 * and activities, and only after that opens a project and a take folder. The movie is copied in,
 * the activities become the steps and events of a log, and the log is written as JSON. Until that
 * write succeeds a guard owns the folder and deletes it on any exception, so a failed import
 * leaves no half-made take behind.
 */
#include "FocusEngine/VideoImporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/errors/ToolError.h"
#include "FocusEngine/ActivityDetector.h"
#include "FocusEngine/FrameSampler.h"
#include "FocusEngine/KeyboardDetector.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

constexpr const char* importedClock = "video time; imported recording (no host clock)";
constexpr double shortestMs = 1000;

std::string lowercase(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative char values, which
    // bytes of non-ASCII names can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The padded rectangle of a local activity, in the movie's pixels.
Rect eventRect(const Rect& r, int width, int height) {
    // Pads by 1 % of the frame on each side: x = 0.5 and width = 0.1 in a movie 1000 pixels wide
    // become 490 and 120.
    const double x = std::max(0.0, r.x - 0.01);
    const double y = std::max(0.0, r.y - 0.01);
    const double w = std::min(1.0, r.width + 0.02);
    const double h = std::min(1.0, r.height + 0.02);
    return Rect(x * width, y * height, w * width, h * height);
}

// Removes the take folder this import made when a later step fails; the folder was created
// exclusively for this import, so nothing of anyone else's is in it.
class TakeFolderGuard {
  public:
    explicit TakeFolderGuard(fs::path folder) : folder_(std::move(folder)) {}
    // May run while an exception is in flight, so removal uses the error_code form; a throw here
    // would end the program.
    ~TakeFolderGuard() {
        if (!kept_) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }
    // A copy would delete the folder a second time, or after the original had been told to keep
    // it.
    TakeFolderGuard(const TakeFolderGuard&) = delete;
    TakeFolderGuard& operator=(const TakeFolderGuard&) = delete;
    void keep() { kept_ = true; }

  private:
    fs::path folder_;
    bool kept_ = false;
};

}  // namespace

// Accepts the extension with or without its dot and in any case, so ".MOV" and "mp4" both pass.
bool VideoImporter::isMovieExtension(std::string extension) {
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    extension = lowercase(std::move(extension));
    return extension == "mov" || extension == "mp4" || extension == "m4v";
}

// Builds the log without touching the disk. Each activity gives one step, and local ones also give
// a mark event that carries the step's index, so the two can be matched. Activity rectangles are
// fractions of the frame, while events and the display size are in movie pixels, which is why the
// display scale is 1.
TakeLog VideoImporter::makeLog(const std::string& takeId, const std::string& project,
                               const std::string& title, const std::string& createdAt,
                               const std::string& video, const FlowTarget& target, double durationMs,
                               int width, int height, std::span<const Activity> activities) {
    TakeLog log(takeId, project, title, createdAt, video, 0, target);
    log.clock = importedClock;
    log.durationMs = durationMs;

    std::vector<Activity> stepActivities(activities.begin(), activities.end());
    // A log gets at least one step: with no activities, a single transition covers the whole
    // movie. The importer relies on this for keepIdle, where it passes an empty span on purpose.
    if (stepActivities.empty()) {
        stepActivities.push_back(Activity{.startMs = 0,
                                          .endMs = durationMs,
                                          .rect = Rect(0, 0, 1, 1),
                                          .kind = Activity::Kind::transition,
                                          .cells = 0});
    }
    for (std::size_t i = 0; i < stepActivities.size(); ++i) {
        const Activity& activity = stepActivities[i];
        const auto index = static_cast<std::int64_t>(i);
        TakeStep step;
        step.index = index;
        step.action =
            activity.kind == Activity::Kind::scroll ? FlowStep::Action::scroll : FlowStep::Action::mark;
        step.tMs = activity.startMs;
        step.ok = true;
        step.screenChanged = activity.kind != Activity::Kind::local;
        step.note = "imported: " + std::string(rawValue(activity.kind));
        // An activity's end can lie beyond its last change, so it is cut at the end of the movie.
        step.endMs = std::min(activity.endMs, durationMs);
        log.steps.push_back(std::move(step));
        if (activity.kind == Activity::Kind::local) {
            const Rect rect = eventRect(activity.rect, width, height);
            log.events.push_back(TakeEvent::make(activity.startMs, TakeEvent::Kind::mark, rect.center(), rect,
                                                 "activity", std::nullopt, std::nullopt, index));
        }
    }
    log.clean = true;
    log.display = TakeDisplay{.scale = 1,
                              .size = Size{static_cast<double>(width), static_cast<double>(height)},
                              .inferred = std::nullopt};
    return log;
}

FlowTarget VideoImporter::targetFor(int width, int height, std::optional<TargetKind> platform) {
    FlowTarget target;
    // An explicit platform wins over the shape; otherwise square and landscape movies count as
    // macOS, portrait ones as iOS.
    target.kind = platform.value_or(height <= width ? TargetKind::macos : TargetKind::ios);
    if (target.kind == TargetKind::ios) {
        // 1170 × 2532 gives 0.46, a phone; a 3:4 portrait gives 0.75, a tablet. The max avoids
        // dividing by a zero height.
        const double aspect = static_cast<double>(width) / std::max(height, 1);
        target.device = aspect > 0.6 ? "iPad (imported)" : "iPhone (imported)";
    }
    return target;
}

// Needs the steps in place, so it runs after makeLog. A step is flagged when its start or its end
// falls in a keyboard interval; with no intervals the log is left as it was.
void VideoImporter::applyKeyboard(TakeLog& log, const std::vector<TimeRange>& intervals) {
    if (intervals.empty())
        return;
    log.keyboard = intervals;
    const auto within = [&](double t) {
        return std::any_of(intervals.begin(), intervals.end(),
                           [t](const TimeRange& r) { return r.contains(t); });
    };
    for (TakeStep& step : log.steps)
        step.keyboard = within(step.tMs) || (step.endMs && within(*step.endMs));
}

VideoImporter::Result VideoImporter::importVideo(const Request& request, const Estimate& estimate) const {
    // Made absolute because this path is also stored in the log as the origin, where a relative
    // one would depend on the working directory.
    const fs::path source = fs::absolute(request.path).lexically_normal();
    std::error_code error;
    // With the error_code form, a path that cannot be examined is reported as not found instead of
    // throwing a filesystem error.
    if (!fs::exists(source, error))
        throw ToolError("not_found", "No file at " + source.string() + ".");
    const std::string extension = lowercase(source.extension().string());
    if (!isMovieExtension(extension))
        throw ToolError(std::string(codes::badRequest), "import_video reads .mov, .mp4 or .m4v files.");

    // These checks and the sampling come before the library is touched, so a refused movie creates
    // neither a project nor a take.
    const FrameSampler::VideoInfo info = FrameSampler::info(source);
    if (info.rotated) {
        throw ToolError(std::string(codes::badRequest),
                        "Rotated videos are not supported yet; export the recording upright.");
    }
    if (info.durationMs < shortestMs)
        throw ToolError(std::string(codes::badRequest), "The video is shorter than 1 s.");

    const std::vector<LumaFrame> frames =
        FrameSampler::sample(pool_, source, FocusEngine::columns, FocusEngine::fps);

    const FlowTarget target = targetFor(info.width, info.height, request.platform);
    // Keyboard detection for phones held upright only.
    std::vector<TimeRange> keyboard;
    std::optional<ActivityDetector::Band> band;
    if (target.kind == TargetKind::ios)
        band = ActivityDetector::keyboardBand(info.width, info.height);
    // Without a band the keyboard list stays empty, and applyKeyboard later does nothing.
    if (band)
        keyboard = KeyboardDetector::intervals(frames, info.durationMs);
    const std::vector<Activity> activities = ActivityDetector::activities(frames, band, keyboard);

    const std::string stem = source.stem().string();
    // Read once, so the project, the take id and the creation date all agree on the same moment.
    const SystemTime now = clock_.now();
    const Project project = library_.openProject(request.project.value_or(stem), target, now);
    const std::string takeId = library_.newTakeId(project.slug, now);
    const fs::path directory = library_.takeDirectory(project.slug, takeId);
    // Must stand before the next statement that can throw; from here to keep() every failure
    // removes the folder.
    TakeFolderGuard guard(directory);

    const std::string video = "raw" + extension;
    if (!fs::is_regular_file(source))
        throw ToolError(std::string(codes::badRequest),
                        source.filename().string() + " is not a regular file.");
    fs::copy_file(source, directory / video);
    // The copy takes the source's mode; in the library it is its user's alone (in a folder of 0700).
    fs::permissions(directory / video, fs::perms::owner_read | fs::perms::owner_write);

    TakeLog log =
        makeLog(takeId, project.slug, request.title.value_or(stem), iso8601String(now), video, target,
                info.durationMs, info.width, info.height,
                request.keepIdle ? std::span<const Activity>() : std::span<const Activity>(activities));
    // Comes before the estimate, so the estimator sees the log with its keyboard flags.
    applyKeyboard(log, keyboard);
    log.importedFrom = source.string();
    const double seconds = estimate ? estimate(log) : 0.0;
    // Rounded to tenths, 12.34 to 12.3; an infinite or NaN estimate is stored as 0.
    log.renderedEstimateS = std::isfinite(seconds) ? std::round(seconds * 10.0) / 10.0 : 0.0;
    DocumentCoding::writeJSON(log, directory / "events.json");
    // Only once the JSON is written is the take complete and the folder allowed to stay.
    guard.keep();
    // The detected activities are returned even with keepIdle, when the log itself holds just the
    // one whole-movie step.
    return Result{.log = std::move(log), .activities = activities, .directory = directory};
}

// Looks at the direct entries of each folder, not at subfolders, and returns the newest recordings
// first.
std::vector<VideoImporter::Recording> VideoImporter::recentRecordings(std::span<const fs::path> folders,
                                                                      std::size_t limit) {
    std::vector<Recording> found;
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        // A folder that is missing or cannot be opened is skipped, so the others are still listed.
        if (error)
            continue;
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (error)
                break;
            const fs::path& path = entries->path();
            const std::string name = path.filename().string();
            if (name.empty() || name.front() == '.' || !isMovieExtension(path.extension().string()))
                continue;
            // Regular files only: a FIFO, a device or a dangling link named like a movie is never
            // offered.
            struct stat facts {};
            // stat follows links, so a link to a regular movie is listed with the size and time of
            // its target.
            if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
                continue;
            const auto modified = SystemTime(std::chrono::duration_cast<SystemTime::duration>(
                std::chrono::seconds(facts.st_mtim.tv_sec) +
                std::chrono::nanoseconds(facts.st_mtim.tv_nsec)));
            found.push_back(Recording{
                .url = path, .modified = modified, .bytes = static_cast<std::int64_t>(facts.st_size)});
        }
    }
    // Sorting comes before the cut to limit, or newer files from later folders could be lost.
    // Equal times keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(),
                     [](const Recording& a, const Recording& b) { return a.modified > b.modified; });
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

}  // namespace clipmoor
