#pragma once
// What reaches the test desktop's sound server: its null sink recorded with parec.

#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/process/Shell.h"

namespace clipmoor::testing {

// The sound server's null sink, recorded from its monitor with parec for a fixed span (ended by
// coreutils' timeout): 16-bit mono at 48 kHz. The recording's first sample is placed in time from
// its end: the span after the start, less the length of what was recorded.
class SinkRecording {
  public:
    static constexpr std::chrono::seconds span{5};

    explicit SinkRecording(const std::string& sink) {
        const auto timeout = Shell::find("timeout", {"/usr/bin/timeout"});
        const auto parec = Shell::find("parec", {"/usr/bin/parec"});
        if (!timeout || !parec)
            throw std::runtime_error("timeout or parec is not installed");
        started_ = std::chrono::steady_clock::now();
        thread_ = std::thread([this, timeout = *timeout, parec = *parec, sink] {
            Shell::Options options;
            options.timeout = span + std::chrono::seconds(10);
            result_ =
                Shell::run(timeout,
                           {std::to_string(span.count()), parec, "--device=" + sink + ".monitor", "--raw",
                            "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=10"},
                           options);
            std::lock_guard lock(mutex_);
            finished_ = true;
        });
    }
    ~SinkRecording() {
        if (thread_.joinable())
            thread_.join();
    }
    // Waits for the end, keeping the event loop running.
    void finish() {
        while (std::chrono::steady_clock::now() < started_ + span + std::chrono::seconds(10) && !done())
            QTest::qWait(20);
        thread_.join();
        const std::string& bytes = result_.stdout;
        samples_.resize(bytes.size() / 2);
        std::memcpy(samples_.data(), bytes.data(), 2 * samples_.size());
        first_ = started_ + span - std::chrono::microseconds(samples_.size() * 1000000 / 48000);
    }
    std::size_t size() const { return samples_.size(); }
    // Root mean square of the 10 ms block at `first`, full scale 1.
    double level(std::size_t first) const {
        double sum = 0;
        for (std::size_t i = first; i < first + 480; ++i)
            sum += double(samples_[i]) * samples_[i];
        return std::sqrt(sum / 480) / 32768;
    }
    std::chrono::steady_clock::time_point at(std::size_t sample) const {
        return first_ + std::chrono::microseconds(sample * 1000000 / 48000);
    }

  private:
    bool done() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point first_;
    Shell::Result result_;
    std::mutex mutex_;
    bool finished_ = false;
    std::thread thread_;
    std::vector<std::int16_t> samples_;
};

}  // namespace clipmoor::testing
