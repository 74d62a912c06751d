#pragma once
// A movie recorded by hand (.mov, .mp4, .m4v) becomes an ordinary take of the project library: the
// file is checked and sampled, activity and (for upright phone recordings) the keyboard are found,
// the movie is copied in as the take's raw movie, and events.json gets one step per activity and a
// mark event on every local one. Coordinates of the log are the movie's pixels; times are its own.
//
// Blocking: decoding runs on the given pool, the analysis and file work on the caller's thread.
// Holds no state of its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Clock.h"
#include "FocusEngine/Activity.h"

namespace clipmoor {

class VideoImporter {
  public:
    struct Request {
        std::filesystem::path path;
        std::optional<std::string> project;  // default: the file name without extension
        std::optional<std::string> title;    // likewise
        std::optional<TargetKind> platform;  // default: guessed from the picture's shape
        bool keepIdle = false;               // one step over the whole movie
    };

    struct Result {
        TakeLog log;                       // as written to events.json
        std::vector<Activity> activities;  // as detected, also with keepIdle
        std::filesystem::path directory;   // the new take folder
    };

    struct Recording {
        std::filesystem::path url;
        SystemTime modified;  // content modification time
        std::int64_t bytes = 0;

        bool operator==(const Recording&) const = default;
    };

    // The expected length of the rendered video in seconds, for a finished log.
    using Estimate = std::function<double(const TakeLog&)>;

    VideoImporter(ProjectLibrary library, BlockingPool& pool, const Clock& clock)
        : library_(std::move(library)), pool_(pool), clock_(clock) {}

    // Throws ToolError "not_found" "No file at <path>." and "bad_request" (another extension, a
    // rotated movie, one shorter than 1 s, no video track, a file that is no regular file), and
    // the errors of sampling, the library and the file system. A take folder made by a failed
    // import is removed again; the project record stays.
    Result importVideo(const Request& request, const Estimate& estimate) const;

    // The movie files directly in the folders (hidden files and other extensions skipped, regular
    // files only), newest first, at most `limit`. A folder that cannot be listed gives nothing.
    // Never fails.
    static std::vector<Recording> recentRecordings(std::span<const std::filesystem::path> folders,
                                                   std::size_t limit);

    // "mov", "mp4", "m4v" in any case, given without the dot or with it.
    static bool isMovieExtension(std::string extension);

    // The imported take's target: the platform when given, else macOS for a picture at least as
    // wide as tall and iOS otherwise; an iOS device is "iPad (imported)" above a 0.6 aspect,
    // "iPhone (imported)" else.
    static FlowTarget targetFor(int width, int height, std::optional<TargetKind> platform);

    // The event log of an import without its keyboard, source and estimate fields.
    static TakeLog makeLog(const std::string& takeId, const std::string& project, const std::string& title,
                           const std::string& createdAt, const std::string& video, const FlowTarget& target,
                           double durationMs, int width, int height, std::span<const Activity> activities);

    // Sets the log's keyboard intervals and each step's keyboard flag (none when no intervals).
    static void applyKeyboard(TakeLog& log, const std::vector<TimeRange>& intervals);

  private:
    ProjectLibrary library_;
    BlockingPool& pool_;
    const Clock& clock_;
};

}  // namespace clipmoor
