/*
 * Decides whether an agent's report may go out now, from the sent log and the time passed in. The
 * verdict looks first for a recent report of the same kind with the same normalized text, then
 * counts automatic reports in an hour and a day window. It keeps no record itself: reports count
 * only once the caller has put them in the log.
 */
#include "Feedback/AgentFeedback.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>

#include "DemoCore/text/UnicodeText.h"
#include "Identity/UserDefaults.h"

namespace clipmoor::feedback {

AgentFeedbackMode currentAgentFeedbackMode(const UserDefaults& defaults) {
    // No stored value, or one other than exactly "ask", reads as automatic.
    std::optional<std::string> stored = defaults.string(agentFeedbackModeKey);
    return stored && *stored == "ask" ? AgentFeedbackMode::ask : AgentFeedbackMode::automatic;
}

std::string_view label(AgentFeedbackMode mode) {
    return mode == AgentFeedbackMode::ask ? "Ask me first" : "Send automatically";
}

std::string normalizedForDuplicates(std::string_view message) {
    std::string lower = unicode::lowercased(message);
    std::string kept;
    std::int32_t offset = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lower.data());
    auto length = static_cast<std::int32_t>(lower.size());
    while (offset < length) {
        std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        // U8_NEXT has already moved offset past the malformed bytes, so skipping them cannot loop
        // forever.
        if (c < 0)
            continue;
        std::uint32_t mask = U_GET_GC_MASK(c);
        // Letters, marks and numbers stay; spaces, punctuation and symbols go. "Crash on save!"
        // and "crash, on SAVE" both become "crashonsave".
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0)
            kept.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
    }
    return unicode::normalized(kept);
}

namespace {

double secondsBetween(SystemTime earlier, SystemTime later) {
    return std::chrono::duration<double>(later - earlier).count();
}

}  // namespace

AgentFeedbackLimiter::Verdict AgentFeedbackLimiter::verdict(FeedbackKind kind, std::string_view message,
                                                            const std::vector<SentFeedback>& log,
                                                            SystemTime now) const {
    std::string normalized = normalizedForDuplicates(message);
    for (const SentFeedback& entry : log) {
        if (entry.status == SentStatus::failed || entry.kind != kind)
            continue;
        // An entry dated after now has a negative age and still counts as a possible duplicate;
        // the limits below leave such entries out.
        if (secondsBetween(entry.date, now) >= duplicateWindow)
            continue;
        if (normalizedForDuplicates(entry.message) == normalized)
            return Duplicate{entry};
    }
    std::vector<SystemTime> counted;
    for (const SentFeedback& entry : log)
        if (entry.automatic && entry.date <= now)
            counted.push_back(entry.date);
    // Newest first, so that kept.back() below is the oldest report in the window.
    std::sort(counted.begin(), counted.end(), std::greater<>());
    auto limitOver = [&](double window, std::size_t allowed, const char* what) -> std::optional<Limited> {
        std::vector<SystemTime> kept;
        for (SystemTime date : counted)
            if (secondsBetween(date, now) < window)
                kept.push_back(date);
        // The empty check protects kept.back() when the allowance is 0.
        if (kept.empty() || kept.size() < allowed)
            return std::nullopt;
        // The wait lasts until the oldest counted report leaves the window: at 3000 s old in the
        // 3600 s window, 600 s.
        double retryAfter = std::max(1.0, window - secondsBetween(kept.back(), now));
        return Limited{retryAfter, std::to_string(allowed) + what};
    };
    if (auto hour = limitOver(3600, perHour, " reports in the last hour"))
        return *hour;
    if (auto day = limitOver(86400, perDay, " reports in the last 24 hours"))
        return *day;
    return Allow{};
}

}  // namespace clipmoor::feedback
