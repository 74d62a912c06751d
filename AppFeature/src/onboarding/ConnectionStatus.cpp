/*
 * Words an agent's connection and derives it from the time of the last call.
 */
#include "AppFeature/onboarding/ConnectionStatus.h"

namespace clipmoor {

std::string ConnectionStatus::detail(std::string_view lastCallInWords) const {
    if (connected)
        return "Clipmoor answered its last call " + std::string(lastCallInWords) + ".";
    return "Ask it: “Check that Clipmoor is connected.” This turns green on its first call.";
}

ConnectionStatusModel::ConnectionStatusModel(const ActivityMonitor& activity, Scheduler& scheduler)
    : activity_(activity),
      scheduler_(scheduler),
      status_(ConnectionStatus::at(activity.lastCallAt(), scheduler.now())),
      refresh_(scheduler) {}

void ConnectionStatusModel::shown() {
    decide();
    // The status depends on the clock as well as on calls: without this timer a connected agent
    // would keep that status after it fell silent.
    refresh_.start(refreshInterval, [this] { decide(); });
}

void ConnectionStatusModel::decide() {
    status_ = ConnectionStatus::at(activity_.lastCallAt(), scheduler_.now());
    observers_.notify();
}

}  // namespace clipmoor
