#pragma once
// The take being recorded: everything logged so far and the recorder filming it. The action tools
// append one step at a time; end_take writes the log and the flow.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/documents/TakeLog.h"
#include "FlowEngine/TakeRecorder.h"

namespace clipmoor {

struct TakeBuilder {
    std::string takeId;
    std::string project;
    std::string title;
    std::filesystem::path directory;
    // Host time of the recorder's first-frame marker: time zero of every step and event.
    std::uint64_t t0 = 0;
    FlowTarget target;
    FlowEnvironment environment;
    std::optional<std::string> replayOf;
    std::vector<TakeStep> steps;
    std::vector<TakeEvent> events;
    std::vector<FlowStep> flowSteps;
    std::vector<TakeIssue> issues;
    std::vector<std::string> notes;
    // Per step, the full digest of the screen it settled on.
    std::vector<std::string> settledDigests;
    bool keyboardStuck = false;

    // Milliseconds of a host time since t0, at 0.1 ms grain.
    double takeTime(std::uint64_t hostNs) const;

    // A change that shows only after the last step settled counts for that step: marks it changed
    // when it is ok, unchanged so far, and `before` differs from the screen it settled on.
    void noteUnchangedScreen(const ScreenState& before) { noteUnchangedScreen(before.digest()); }
    void noteUnchangedScreen(const std::string& beforeDigest);
};

struct ActiveTake {
    TakeBuilder builder;
    std::shared_ptr<TakeRecorder> recorder;
};

}  // namespace clipmoor
