#pragma once
// The take editor's own texts and small rules, kept out of the widgets so a table can test them:
// the subtitle, the issues header, the time display, an event's detail and the raw movie's path.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "DemoCore/documents/TakeLog.h"

namespace clipmoor {

// One frame at 30 frames per second, and one second with Shift: the editor's arrow steps.
inline constexpr double frameStepMs = 1000.0 / 30.0;
inline constexpr double secondStepMs = 1000.0;

// "Project · 0:41.3 rendered · 3 steps"; the rendered part only once a plan exists.
std::string editorSubtitle(const std::string& projectName, std::optional<double> renderedMs,
                           std::size_t steps);
// "This take needs a look: 1 issue while filming. …"
std::string issuesHeaderText(std::size_t count);
// "0:12.3 / 0:41.3"
std::string transportTimeText(double playheadMs, double totalMs);
// The event's text, else its label, else its key, else nothing.
std::string eventDetail(const TakeEvent& event);
// The take folder joined with the log's `video` when that is one safe file name; an empty path
// otherwise, so a log naming "../other/raw.mov" plays nothing rather than another take's file.
std::filesystem::path rawMoviePath(const std::filesystem::path& takeFolder, const std::string& video);

}  // namespace clipmoor
