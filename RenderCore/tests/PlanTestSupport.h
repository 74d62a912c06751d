#pragma once
// Small takes and documents for the plan's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/errors/ToolError.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor::testing {

struct StepSpec {
    double tMs = 0;
    FlowStep::Action action = FlowStep::Action::tap;
    std::optional<double> endMs;
    std::optional<std::string> caption;
};

// An iPhone take (scale 3, no display size) of the given steps, each with its index.
inline TakeLog takeWithSteps(const std::vector<StepSpec>& steps, double durationMs,
                             TargetKind kind = TargetKind::ios) {
    TakeLog log;
    log.durationMs = durationMs;
    log.target.kind = kind;
    log.target.device = "iPhone 16";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        TakeStep step;
        step.index = static_cast<std::int64_t>(i);
        step.action = steps[i].action;
        step.tMs = steps[i].tMs;
        step.endMs = steps[i].endMs;
        step.caption = steps[i].caption;
        step.ok = true;
        log.steps.push_back(step);
    }
    return log;
}

inline RenderDocument documentWithPacing(const std::string& pacing) {
    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.pacing = pacing;
    return document;
}

inline TakeEvent event(double tMs, TakeEvent::Kind kind, std::optional<std::int64_t> step = std::nullopt) {
    TakeEvent e;
    e.tMs = tMs;
    e.kind = kind;
    e.step = step;
    return e;
}

// A timeline made straight from zones, with removed raw ranges.
inline EditTimeline timelineOf(std::vector<RateZone> zones, std::vector<TimeRange> removed = {}) {
    EditTimeline t;
    t.segments = EditTimeline::segmentsFor(zones);
    t.zones = std::move(zones);
    t.pacing.remove = std::move(removed);
    return t;
}

// Raw time is output time over [0, durationMs].
inline EditTimeline identityTimeline(double durationMs) {
    return timelineOf({{0, durationMs, 1, RateZone::Reason::action}});
}

// The hint of the ToolError `action` throws; fails the test when it throws nothing or something else.
template <class Action>
std::string refusal(Action&& action) {
    try {
        action();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        return error.hint;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not a ToolError: " << error.what();
        return {};
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

}  // namespace clipmoor::testing
