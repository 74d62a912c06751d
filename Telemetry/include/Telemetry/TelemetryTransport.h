#pragma once
// How a batch leaves the process: one POST of the JSON body to the batch endpoint. The interface
// lets tests answer with any status, fail, or hold a request; the real one is the project's HTTP
// client.

#include <atomic>
#include <chrono>
#include <string>

namespace clipmoor {

class TelemetryTransport {
  public:
    virtual ~TelemetryTransport() = default;
    // The answer's HTTP status; throws std::runtime_error when no answer came (no connection,
    // time-out, TLS failure, `cancel` set meanwhile).
    virtual long send(const std::string& url, const std::string& body, const std::atomic<bool>& cancel) = 0;
};

// POST with "content-type: application/json", 15 s to connect and to finish, no redirects; the
// answer's body is read (at most 64 KiB) and dropped. Neither the key nor the body is logged.
class HttpTelemetryTransport final : public TelemetryTransport {
  public:
    static constexpr std::chrono::seconds timeout{15};
    long send(const std::string& url, const std::string& body, const std::atomic<bool>& cancel) override;
};

}  // namespace clipmoor
