/*
 * Builds the short texts and badges of the library window from the agent's activity and from
 * library items. The functions keep no state, and those that show an age take the current time as
 * an argument, so the same input gives the same text.
 */
#include "AppModels/library/LibraryTexts.h"

#include "AppModels/text/CountText.h"
#include "AppModels/text/RelativeDate.h"

namespace clipmoor {

// A take being filmed outranks a recent call. The subtitle depends on the last call alone, so an
// agent that is no longer connected still shows when it last called.
AgentStatus agentStatus(const ActivityMonitor& activity, std::chrono::system_clock::time_point now) {
    AgentStatus status;
    const auto last = activity.lastCallAt();
    if (activity.takeTitle()) {
        status.state = AgentStatus::State::filming;
        status.title = "Agent is filming";
    } else if (isAgentConnected(last, now)) {
        status.state = AgentStatus::State::connected;
        status.title = "Agent connected";
    } else {
        status.title = "No agent connected";
    }
    status.subtitle = last ? "Last call " + relativeDateText(*last, now) : "Set up your coding agent";
    return status;
}

std::string liveBannerTitle(const ActivityMonitor& activity) {
    return "Filming \u201C" + activity.takeTitle().value_or("") + "\u201D";
}

std::string liveBannerStep(const ActivityMonitor& activity) {
    const auto steps = activity.steps();
    return steps.empty() ? "Getting ready\u2026" : steps.back();
}

// The first test that holds decides. A take with issues that was also exported shows "Check", so
// the export does not hide the problem, and an exported replay shows "Exported".
std::optional<TakeBadge> takeBadge(const LibraryItem& item) {
    using Tone = TakeBadge::Tone;
    if (!item.log.clean) {
        std::string help;
        // The line break goes in front of each message but the first, so two messages give two
        // lines with no empty one at either end.
        for (const auto& issue : item.log.issues)
            help += (help.empty() ? "" : "\n") + issue.message;
        return TakeBadge{"Check", "exclamationmark.triangle.fill", Tone::warning, help};
    }
    if (item.exported)
        return TakeBadge{"Exported", "checkmark.circle.fill", Tone::positive, {}};
    if (item.log.replayOf)
        return TakeBadge{"Replay", "arrow.triangle.2.circlepath", Tone::neutral, {}};
    if (item.log.importedFrom)
        return TakeBadge{"Imported", "square.and.arrow.down", Tone::neutral, {}};
    return std::nullopt;
}

// The project name, step count and age are joined by a middle dot. A take without a readable date
// leaves out the age together with its dot.
std::string takeSubtitle(const LibraryItem& item, bool showProject,
                         std::chrono::system_clock::time_point now) {
    const std::string separator = " \u00B7 ";
    std::string text = showProject ? item.projectName + separator : std::string();
    const std::size_t steps = item.log.steps.size();
    text += countText(steps, "step", "steps");
    if (item.created)
        text += separator + relativeDateText(*item.created, now);
    return text;
}

// Only exactly 1 is singular: "0 takes", "1 take", "2 takes".
std::string takeCountText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " take" : " takes");
}

}  // namespace clipmoor
