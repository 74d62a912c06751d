/*
 * Puts together the editor's display strings from model values, and resolves the path of a take's
 * raw movie. The functions keep no state.
 */
#include "AppViews/editor/EditorTexts.h"

#include "AppModels/text/CountText.h"
#include "AppModels/text/DurationText.h"
#include "DemoCore/documents/SafePathComponent.h"

namespace clipmoor {

std::string editorSubtitle(const std::string& projectName, std::optional<double> renderedMs,
                           std::size_t steps) {
    const std::string separator = " \u00b7 ";
    std::string subtitle = projectName;
    // Without a rendered length the middle part drops out, leaving the project name, one separator
    // and the step count.
    if (renderedMs)
        subtitle += separator + durationText(*renderedMs, true) + " rendered";
    return subtitle + separator + countText(steps, "step", "steps");
}

std::string issuesHeaderText(std::size_t count) {
    return "This take needs a look: " + countText(count, "issue", "issues") +
           " while filming. Ask your agent to record it again, or review it here.";
}

std::string transportTimeText(double playheadMs, double totalMs) {
    return durationText(playheadMs, true) + " / " + durationText(totalMs, true);
}

// The first field that is present wins, in the order text, label, key. A text that is present but
// empty still hides the label.
std::string eventDetail(const TakeEvent& event) {
    if (event.text)
        return *event.text;
    if (event.label)
        return *event.label;
    return event.key.value_or("");
}

// An empty path means the name was refused, so callers have to test for it before using the
// result.
std::filesystem::path rawMoviePath(const std::filesystem::path& takeFolder, const std::string& video) {
    if (!isSafePathComponent(video))
        return {};
    return takeFolder / video;
}

}  // namespace clipmoor
