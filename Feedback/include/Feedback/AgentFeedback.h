#pragma once
// What happens to an agent's report before it is sent: the user's mode (send at once, or ask
// first) and the limiter, which judges one proposed report against the sent log: a repeat of a
// recent report, too many automatic reports in the last hour or day, or allowed. The limiter keeps
// no state; its counts come from the log (and the reports being prepared right now), so they survive
// a restart.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "DemoCore/time/Clock.h"
#include "Feedback/SentFeedbackLog.h"

namespace clipmoor {
class UserDefaults;
}

namespace clipmoor::feedback {

enum class AgentFeedbackMode { automatic, ask };

inline constexpr std::string_view agentFeedbackModeKey = "AgentFeedbackMode";
// "ask" exactly gives ask; nothing stored or anything else gives automatic.
AgentFeedbackMode currentAgentFeedbackMode(const UserDefaults& defaults);
// "Send automatically", "Ask me first".
std::string_view label(AgentFeedbackMode mode);

// Lower-cased letters, marks and numbers only, in canonical form: two messages that differ only in
// case, spacing and punctuation normalise alike.
std::string normalizedForDuplicates(std::string_view message);

struct AgentFeedbackLimiter {
    std::size_t perHour = 10;
    std::size_t perDay = 15;
    double duplicateWindow = 600;

    struct Duplicate {
        SentFeedback earlier;
        friend bool operator==(const Duplicate&, const Duplicate&) = default;
    };
    struct Limited {
        double retryAfter = 1;  // seconds, at least 1
        std::string reason;     // "10 reports in the last hour"
        friend bool operator==(const Limited&, const Limited&) = default;
    };
    struct Allow {
        friend bool operator==(const Allow&, const Allow&) = default;
    };
    using Verdict = std::variant<Duplicate, Limited, Allow>;

    // `log` newest first, as FeedbackSentLog::entries gives it.
    Verdict verdict(FeedbackKind kind, std::string_view message, const std::vector<SentFeedback>& log,
                    SystemTime now) const;
};

}  // namespace clipmoor::feedback
