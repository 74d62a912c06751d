#pragma once
// The live "is my agent connected" row of the agent set-up step and the Agents settings tab. It
// decides afresh every 2 s while shown, from the monitor's last call time, so it turns green within
// 2 s of the agent's first call and back to waiting once the last call is 600 s old.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AppFeature/activity/ActivityMonitor.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "DemoCore/time/RepeatingTimer.h"

namespace clipmoor {

struct ConnectionStatus {
    bool connected = false;

    static ConnectionStatus at(const std::optional<SystemTime>& lastCallAt, SystemTime now) {
        return ConnectionStatus{isAgentConnected(lastCallAt, now)};
    }
    std::string_view headline() const { return connected ? "Agent connected" : "Waiting for your agent…"; }
    // The line under the headline; `lastCallInWords` is the last call's time relative to now, in
    // words ("2 minutes ago").
    std::string detail(std::string_view lastCallInWords) const;

    friend bool operator==(const ConnectionStatus&, const ConnectionStatus&) = default;
};

// Main thread only; the monitor and the scheduler outlive it.
class ConnectionStatusModel {
  public:
    static constexpr std::chrono::seconds refreshInterval{2};

    ConnectionStatusModel(const ActivityMonitor& activity, Scheduler& scheduler);

    // Decides now, then every 2 s until hidden; each decision tells the observers, since the
    // relative time in the row moves on.
    void shown();
    void hidden() { refresh_.stop(); }

    const ConnectionStatus& status() const { return status_; }
    const std::optional<SystemTime>& lastCallAt() const { return activity_.lastCallAt(); }

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    void decide();

    const ActivityMonitor& activity_;
    Scheduler& scheduler_;
    ConnectionStatus status_;
    Observers observers_;
    RepeatingTimer refresh_;
};

}  // namespace clipmoor
