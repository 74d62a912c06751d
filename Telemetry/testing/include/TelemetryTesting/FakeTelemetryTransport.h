#pragma once
// A transport that records every batch and answers with a scripted status (or a failure), and can
// hold a request until released: the service out of reach, slow, or refusing.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Telemetry/TelemetryConfig.h"
#include "Telemetry/TelemetryTransport.h"

namespace clipmoor::testing {

// A configuration of fixed texts ("1.4.0 (212)", "install-1", "session-1", home /home/me) with this key and
// host.
TelemetryConfig sampleConfig(std::optional<std::string> key = std::string("cma_testkey0123456789"),
                             std::string host = "https://analytics.example/t");

class FakeTelemetryTransport final : public TelemetryTransport {
  public:
    struct Sent {
        std::string url;
        std::string body;
    };

    long send(const std::string& url, const std::string& body, const std::atomic<bool>& cancel) override;

    // Answers in this order; once used up, `fallback` answers. None: a failure (no answer).
    void script(std::deque<std::optional<long>> answers);
    std::optional<long> fallback = 200;

    // Held requests wait until release() (or their cancel flag) before answering.
    void hold();
    void release();

    std::vector<Sent> sent() const;
    // Waits (in real time, bounded) until `count` requests have arrived; false when they did not.
    bool waitForSends(std::size_t count) const;
    // The events of request `index`, in order, as their names.
    std::vector<std::string> eventNames(std::size_t index) const;

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<std::optional<long>> answers_;
    std::vector<Sent> sent_;
    bool held_ = false;
};

}  // namespace clipmoor::testing
