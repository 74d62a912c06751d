/*
 * Builds a take with fixed names for tests to install in a studio; without a recorder from the
 * caller it gets a fake one, so it can be stopped.
 */
#include "FlowEngineTesting/StudioTestAccess.h"

#include "FlowEngineTesting/FakeDriver.h"

namespace clipmoor {

ActiveTake StudioTestAccess::take(std::uint64_t t0, TargetKind kind, std::shared_ptr<TakeRecorder> recorder) {
    ActiveTake take;
    take.builder.takeId = "take-1";
    take.builder.project = "demo";
    take.builder.title = "Demo";
    take.builder.t0 = t0;
    take.builder.target.kind = kind;
    take.recorder = recorder ? std::move(recorder) : std::make_shared<testing::FakeRecorder>();
    return take;
}

}  // namespace clipmoor
