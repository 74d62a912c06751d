#pragma once
// The recorder of an iOS take: `xcrun simctl io <udid> recordVideo --codec=h264 --force <movie>` as a
// long-lived child (own process group, always reaped), whose standard error announces when recording
// has begun; an interrupt ends the recording and lets the tool finish the movie.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FlowEngine/TakeRecorder.h"
#include "SimDriver/MarkerWatcher.h"

namespace clipmoor {

class ChildProcess;

class SimulatorRecorder final : public TakeRecorder {
  public:
    // Seconds; tests shorten them.
    struct Limits {
        double start = 20;     // for "Recording started"
        double stop = 30;      // for the tool to exit after the interrupt
        double killGrace = 2;  // after SIGTERM, before SIGKILL
        double poll = 0.1;     // between checks of a stopping tool
    };

    SimulatorRecorder(std::string udid, std::string xcrun, Limits limits);
    explicit SimulatorRecorder(std::string udid, std::string xcrun = "/usr/bin/xcrun")
        : SimulatorRecorder(std::move(udid), std::move(xcrun), Limits{}) {}
    // Ends a recording still running (killed and reaped), without waiting for its movie.
    ~SimulatorRecorder() override;
    SimulatorRecorder(const SimulatorRecorder&) = delete;
    SimulatorRecorder& operator=(const SimulatorRecorder&) = delete;

    const std::string& udid() const { return udid_; }

    // The host time at which the tool's report that recording started was read. Throws the
    // launch error, or "recorder_failed" (the tool ended or never reported within the limit;
    // the tool is then ended and reaped).
    std::uint64_t start(const std::filesystem::path& movie) override;
    // Interrupts the tool and waits for it. A tool that fails (non-zero exit, or no movie or an
    // empty one) gives a summary whose `error` tells why; a tool that does not stop within the
    // limit is killed and reaped, and the stop throws "recorder_failed". Idle: the empty summary.
    RecordingSummary stop() override;

    static std::vector<std::string> arguments(const std::string& udid, const std::filesystem::path& movie);

  private:
    struct Recording;
    void endRecording(Recording& recording, bool kill);

    std::string udid_;
    std::string xcrun_;
    Limits limits_;
    std::mutex lock_;
    std::unique_ptr<Recording> recording_;
};

}  // namespace clipmoor
