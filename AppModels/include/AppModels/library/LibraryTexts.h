#pragma once
// The words the library window shows, worked out without a display: the agent footer's state, the
// live banner's lines, a take card's subtitle and badge, the grid's count.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppModels/library/LibraryItem.h"

namespace clipmoor {

struct AgentStatus {
    enum class State { filming, connected, notConnected };
    State state = State::notConnected;
    std::string title;
    std::string subtitle;
};

// Filming, else connected (a call less than 600 s before `now`), else not connected.
AgentStatus agentStatus(const ActivityMonitor& activity, std::chrono::system_clock::time_point now);

// "Filming “<title>”" and the latest step caption, or "Getting ready…" before the first.
std::string liveBannerTitle(const ActivityMonitor& activity);
std::string liveBannerStep(const ActivityMonitor& activity);

struct TakeBadge {
    enum class Tone { positive, warning, neutral, accent, recording };
    std::string text;
    // The icon's name in the UI kit.
    std::string symbol;
    Tone tone = Tone::neutral;
    // The tooltip: the take's issues one per line, for "Check".
    std::string help;
};

std::optional<TakeBadge> takeBadge(const LibraryItem& item);
// "<project> · 3 steps · 2 days ago": the project only when asked for, the date only when known.
std::string takeSubtitle(const LibraryItem& item, bool showProject,
                         std::chrono::system_clock::time_point now);
// "1 take", "0 takes", "12 takes".
std::string takeCountText(std::int64_t count);

}  // namespace clipmoor
