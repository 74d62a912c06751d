/*
 * Converts host times to milliseconds since the take's start and corrects the newest step's
 * screenChanged flag when the screen moved on after that step was recorded.
 */
#include "FlowEngine/ActiveTake.h"

#include "DemoCore/time/Clock.h"

namespace clipmoor {

double TakeBuilder::takeTime(std::uint64_t hostNs) const {
    return Clock::milliseconds(hostNs, t0);
}

void TakeBuilder::noteUnchangedScreen(const std::string& beforeDigest) {
    // Without a settled digest for the last step there is nothing to compare with.
    if (steps.empty() || settledDigests.size() < steps.size())
        return;
    TakeStep& last = steps.back();
    if (!last.ok || last.screenChanged)
        return;
    if (settledDigests[steps.size() - 1] != beforeDigest)
        last.screenChanged = true;
}

}  // namespace clipmoor
