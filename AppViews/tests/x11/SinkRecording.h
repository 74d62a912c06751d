#pragma once
// What reached the desktop test session's sound server: its null sink recorded from the monitor,
// for a fixed span (SinkRecording) or heard as it plays (SinkListener).

#include <fcntl.h>
#include <unistd.h>

#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/FileDescriptor.h"
#include "DemoCore/process/Shell.h"

namespace clipmoor::testing {

// parec's arguments for the sink's monitor: 16-bit mono at 48 kHz, 10 ms latency.
inline std::vector<std::string> monitorArguments(const std::string& sink) {
    return {"--device=" + sink + ".monitor",
            "--raw",
            "--format=s16le",
            "--rate=48000",
            "--channels=1",
            "--latency-msec=10"};
}

// The sound server's null sink, recorded from its monitor with parec for a fixed span (ended by
// coreutils' timeout): 16-bit mono at 48 kHz. The recording's first sample is placed in time from
// its end: when parec was seen to end, less the length of what was recorded (the span after the
// start would ignore how long parec took to start, and place every sound that much early).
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
            std::vector<std::string> arguments{std::to_string(span.count()), parec};
            for (std::string& argument : monitorArguments(sink))
                arguments.push_back(std::move(argument));
            result_ = Shell::run(timeout, arguments, options);
            const auto ended = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex_);
            finished_ = true;
            ended_ = ended;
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
        first_ = ended_ - std::chrono::microseconds(samples_.size() * 1000000 / 48000);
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
    std::chrono::steady_clock::time_point ended_;
    std::chrono::steady_clock::time_point first_;
    Shell::Result result_;
    std::mutex mutex_;
    bool finished_ = false;
    std::thread thread_;
    std::vector<std::int16_t> samples_;
};

// The sink heard as it plays: parec's recording of the monitor goes into a file that is read as it
// grows, so a test waits until sound (or silence) arrives rather than for a fixed time. A 10 ms block
// is timed when it is read, at most parec's latency and one 2 ms poll after it played: a bound checked
// on that time is a little strict, never lenient.
class SinkListener {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    SinkListener(const std::string& sink, const std::filesystem::path& file) {
        const auto parec = Shell::find("parec", {"/usr/bin/parec"});
        if (!parec)
            throw std::runtime_error("parec is not installed");
        std::vector<std::string> arguments = monitorArguments(sink);
        arguments.push_back(file.string());
        reader_ = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
        if (!reader_)
            throw std::runtime_error("cannot open " + file.string());
        parec_ = ChildProcess::spawn(*parec, arguments, {});
    }

    // The first block at least (`loud`) or below (not `loud`) the level, read within `limit` from
    // now; what had arrived before the call is passed over. The event loop runs meanwhile.
    std::optional<TimePoint> until(bool loud, std::chrono::milliseconds limit, double level = 0.02) {
        const TimePoint end = std::chrono::steady_clock::now() + limit;
        readAvailable();
        pending_.clear();
        while (std::chrono::steady_clock::now() < end) {
            readAvailable();
            const TimePoint readAt = std::chrono::steady_clock::now();
            for (std::size_t first = 0; first + block <= pending_.size(); first += block) {
                if ((levelAt(first) >= level) == loud) {
                    pending_.clear();
                    return readAt;
                }
            }
            pending_.erase(pending_.begin(),
                           pending_.end() - static_cast<std::ptrdiff_t>(pending_.size() % block));
            QTest::qWait(2);
        }
        return std::nullopt;
    }

  private:
    static constexpr std::size_t block = 480;

    void readAvailable() {
        char bytes[16384];
        for (;;) {
            const ssize_t count = ::read(reader_.get(), bytes, sizeof bytes);
            if (count <= 0)
                return;
            partial_.append(bytes, static_cast<std::size_t>(count));
            const std::size_t whole = partial_.size() / 2;
            const std::size_t from = pending_.size();
            pending_.resize(from + whole);
            std::memcpy(pending_.data() + from, partial_.data(), 2 * whole);
            partial_.erase(0, 2 * whole);
        }
    }
    double levelAt(std::size_t first) const {
        double sum = 0;
        for (std::size_t i = first; i < first + block; ++i)
            sum += double(pending_[i]) * pending_[i];
        return std::sqrt(sum / block) / 32768;
    }

    FileDescriptor reader_;
    std::unique_ptr<ChildProcess> parec_;
    std::string partial_;
    std::vector<std::int16_t> pending_;
};

}  // namespace clipmoor::testing
