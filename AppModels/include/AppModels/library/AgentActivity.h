#pragma once
// What the main window reads of the agent's live activity (the app's one activity monitor): when
// the agent last called, the take being filmed with its step captions, whether a stop is under way
// and the take finished last. Main thread; `observe` tells of any change.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/time/Observers.h"

namespace clipmoor {

class AgentActivity {
  public:
    struct FinishedTake {
        std::string id;
        std::string title;
        bool operator==(const FinishedTake&) const = default;
    };

    virtual ~AgentActivity() = default;

    virtual std::optional<std::chrono::system_clock::time_point> lastCallAt() const = 0;
    // Set exactly while a take is being filmed.
    virtual std::optional<std::string> takeTitle() const = 0;
    // The running take's step captions, oldest first.
    virtual std::vector<std::string> steps() const = 0;
    virtual bool stopping() const = 0;
    virtual std::optional<FinishedTake> lastTake() const = 0;
    bool hasConnected() const { return lastCallAt().has_value(); }

    // Ends the take being filmed; does nothing when none is, or a stop is already under way. Returns
    // at once: the take ends off the main thread and `stopping` is set meanwhile.
    virtual void stop() = 0;

    [[nodiscard]] virtual Observers::Subscription observe(std::function<void()> observer) = 0;
};

}  // namespace clipmoor
