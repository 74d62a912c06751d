/*
 * Answers the import_video tool. Without a path, run() returns a listing of recent recordings and
 * a hint for the next call; with one, it resolves the path, has the importer turn the video into a
 * take, and summarises the take's log as JSON. The helpers above format numbers, folders and steps
 * for that answer.
 */
#include "AppFeature/ImportTool.h"

#include <charconv>
#include <cmath>

#include "DemoCore/documents/ISO8601.h"
#include "FlowEngine/ToolArguments.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

// Every field is optional, so a call without arguments decodes and leads to the listing.
struct ImportArgs {
    std::optional<std::string> path;
    std::optional<std::string> project;
    std::optional<std::string> title;
    std::optional<std::string> platform;
    std::optional<bool> keepIdle;

    static auto jsonFields() {
        return std::tuple{
            json::field("path", &ImportArgs::path), json::field("project", &ImportArgs::project),
            json::field("title", &ImportArgs::title), json::field("platform", &ImportArgs::platform),
            json::field("keep_idle", &ImportArgs::keepIdle)};
    }
};

constexpr const char* importedNext =
    "render with this take_id (add captions per step with `captions: [{step, text}]`), then export. Imported "
    "takes are not App Review-checked for content: the user owns the footage.";

// "%.1f" without the process's locale (the app runs under the user's).
std::string oneDecimal(double value) {
    // The fixed form of a very large value needs more than 64 characters; to_chars then reports an
    // error and the text is "0.0".
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string("0.0");
}

// A folder as the user reads it: "~/Videos" under the home.
std::string shown(const fs::path& folder, const fs::path& home) {
    // With home /home/u, /home/u/Videos becomes "~/Videos" and home itself "~". A folder outside
    // gives a path starting with ".." and is shown in full, as is any folder when home is empty.
    const fs::path relative = folder.lexically_relative(home);
    if (!home.empty() && !relative.empty() && *relative.begin() != "..")
        return relative == "." ? std::string("~") : "~/" + relative.string();
    return folder.string();
}

}  // namespace

// The importer is built from the member, since the parameter has been moved from by then;
// dependencies_ must therefore stay declared before importer_.
ImportTool::ImportTool(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      importer_(dependencies_.library, dependencies_.pool, dependencies_.clock) {}

std::vector<fs::path> ImportTool::recordingFolders(const fs::path& videos) {
    return {videos / "Vireo MCP", videos};
}

fs::path ImportTool::resolvePath(const std::string& path, const std::optional<std::string>& cwd,
                                 const fs::path& home) {
    fs::path file(path);
    // Only "~" and a leading "~/" are expanded; "~name/a.mov" is treated as a relative path.
    if (path == "~")
        file = home;
    else if (path.starts_with("~/"))
        file = home / path.substr(2);
    if (file.is_absolute())
        return file;
    // A relative path starts at the caller's folder: "a.mov" with cwd /w gives /w/a.mov. With no
    // cwd, or an empty one, it starts at home.
    const fs::path base = cwd && !cwd->empty() ? fs::path(*cwd) : home;
    return base / file;
}

std::string ImportTool::stepLine(const TakeStep& step) {
    std::string note = step.note.value_or("");
    constexpr std::string_view prefix = "imported: ";
    // Removes the prefix wherever it occurs. The search resumes at the same position because the
    // erase moved the following text there, so "imported: imported: tap" ends as "tap".
    for (auto at = note.find(prefix); at != std::string::npos; at = note.find(prefix, at))
        note.erase(at, prefix.size());
    // The first step from 1500 to 3200 ms with the note "tap" reads "1. 1.5-3.2 s tap". A step
    // without an end shows its start twice.
    return std::to_string(step.index + 1) + ". " + oneDecimal(step.tMs / 1000.0) + "-" +
           oneDecimal(step.endMs.value_or(step.tMs) / 1000.0) + " s " + note;
}

// Builds the edit timeline with pacing off and reads its length; nothing is rendered.
double ImportTool::estimateSeconds(const TakeLog& log) {
    const EditTimeline timeline = EditTimeline::build(EditTimeline::beats(log, {}), std::nullopt,
                                                      EditTimeline::Pacing::off(), log.durationMs, holdMs);
    return timeline.durationMs() / 1000.0;
}

JSONValue ImportTool::listing() const {
    const auto& folders = dependencies_.recordingFolders;
    JSONValue::Array recordings;
    for (const auto& recording : VideoImporter::recentRecordings(folders, listedRecordings)) {
        // Megabytes are decimal with one digit: 12,345,678 bytes give 123.46, rounded to 123, then
        // 12.3.
        recordings.push_back(JSONValue::object({
            {"path", recording.url.string()},
            {"modified", iso8601String(recording.modified)},
            {"mb", std::round(static_cast<double>(recording.bytes) / 100000.0) / 10.0},
        }));
    }
    std::string next;
    if (!recordings.empty()) {
        next =
            "Call import_video again with the `path` the user means (for a Desktop file, ask for its path).";
    } else {
        std::string searched;
        // The last folder is joined with " or " and those between with a comma, so three read "a,
        // b or c".
        for (std::size_t i = 0; i < folders.size(); ++i)
            searched += (i == 0                    ? ""
                         : i + 1 == folders.size() ? " or "
                                                   : ", ") +
                        shown(folders[i], dependencies_.home);
        next = "No recordings in " + searched +
               ": ask the user for the file (Simulator and QuickTime often save to the Desktop).";
    }
    return JSONValue::object(
        {{"ok", true}, {"recordings", JSONValue(std::move(recordings))}, {"next", next}});
}

JSONValue ImportTool::run(const JSONValue& arguments, const std::optional<std::string>& cwd) {
    // Null arguments count as an empty object, so they reach the listing instead of failing to
    // decode.
    const auto args =
        decodeArguments<ImportArgs>(arguments.isNull() ? JSONValue(JSONValue::Object{}) : arguments);
    if (!args.path || args.path->empty())
        return listing();

    std::optional<TargetKind> platform;
    // Matched exactly and before anything is imported: "iOS" is refused. An omitted platform is
    // passed on as unset.
    if (args.platform) {
        if (*args.platform == "ios")
            platform = TargetKind::ios;
        else if (*args.platform == "macos")
            platform = TargetKind::macos;
        else
            throw ToolError(std::string(codes::badRequest), "platform must be ios or macos.");
    }
    const VideoImporter::Request request{.path = resolvePath(*args.path, cwd, dependencies_.home),
                                         .project = args.project,
                                         .title = args.title,
                                         .platform = platform,
                                         .keepIdle = args.keepIdle.value_or(false)};
    const VideoImporter::Result result = importer_.importVideo(request, dependencies_.estimate);
    const TakeLog& log = result.log;

    // Kept when the log has no display size. Otherwise fractions are cut off, so 1179.9 wide shows
    // as 1179.
    std::string size = "0x0";
    if (log.display && log.display->size) {
        size = std::to_string(static_cast<long long>(log.display->size->width)) + "x" +
               std::to_string(static_cast<long long>(log.display->size->height));
    }
    JSONValue::Array steps;
    for (const TakeStep& step : log.steps)
        steps.emplace_back(stepLine(step));
    // The mark events in the log are what the answer reports as zoom_candidates.
    std::int64_t marks = 0;
    for (const TakeEvent& event : log.events)
        marks += event.kind == TakeEvent::Kind::mark ? 1 : 0;
    // The duration is rounded to a tenth of a second, 12,345 ms giving 12.3. Any target kind other
    // than macos is reported as "ios".
    return JSONValue::object({
        {"ok", true},
        {"take_id", log.takeId},
        {"project", log.project},
        {"platform", log.target.kind == TargetKind::macos ? "macos" : "ios"},
        {"size", size},
        {"raw_duration_s", std::round(log.durationMs / 100.0) / 10.0},
        {"rendered_estimate_s", log.renderedEstimateS},
        {"steps", JSONValue(std::move(steps))},
        {"zoom_candidates", marks},
        {"folder", result.directory.string()},
        {"next", importedNext},
    });
}

}  // namespace clipmoor
