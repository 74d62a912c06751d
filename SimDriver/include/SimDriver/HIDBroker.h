#pragma once
// Touches for one simulator through AXe's long-lived `hid-broker` process: finding its socket,
// waiting until it greets ready, and sending finger-down, finger-up and pause primitives as one JSON
// line per gesture. Sends block their caller; each opens a connection of its own.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/geometry/Geometry.h"
#include "IPC/UnixSocket.h"
#include "SimDriver/AXe.h"

namespace clipmoor {

class ChildProcess;

class HIDBroker {
  public:
    struct Primitive {
        enum class Kind { down, up, delay };
        Kind kind = Kind::delay;
        Point point;
        double seconds = 0;

        static Primitive down(Point point) { return {Kind::down, point, 0}; }
        static Primitive up(Point point) { return {Kind::up, point, 0}; }
        static Primitive delay(double seconds) { return {Kind::delay, {}, seconds}; }
        bool operator==(const Primitive&) const = default;
    };

    // The longest hold, pause or swipe accepted.
    static constexpr double maxDurationSeconds = 10;
    static constexpr std::size_t maxLineBytes = 1048576;

    // `temporaryDirectory` is where the broker keeps its folder (the process's temporary folder).
    explicit HIDBroker(AXe axe, std::filesystem::path temporaryDirectory = temporaryRoot());
    // Ends and reaps a broker this object started.
    ~HIDBroker();
    HIDBroker(const HIDBroker&) = delete;
    HIDBroker& operator=(const HIDBroker&) = delete;

    const std::string& udid() const { return udid_; }

    // Each returns the host time taken just before the request was written.
    std::uint64_t tap(Point point, double holdSeconds);
    std::uint64_t swipe(Point from, Point to, double durationSeconds);
    std::uint64_t send(const std::vector<Primitive>& primitives);

    // A connected socket on which the ready greeting was read; starts the broker when needed.
    std::shared_ptr<UnixSocket> ensureRunning();
    std::shared_ptr<UnixSocket> probe() const;
    // Ends the broker this object started, waits for it and removes its stale socket.
    void stop();

    // The broker's folder: the temporary folder (links resolved) / axe-hid-<uid>.
    std::filesystem::path brokerFolder() const;
    // The socket for the udid: the live one (lifetime lock held) first, else the first by name.
    std::optional<std::filesystem::path> socketPath() const;
    // Deletes the socket when no live broker holds its lifetime lock.
    void removeStaleSocket() const;
    // The process id of the broker this object started, while it has one.
    std::optional<pid_t> processID() const;

    static std::vector<Primitive> swipePath(Point from, Point to, double durationSeconds);
    // Compact JSON with sorted keys and a final line feed. Throws "bad_request" for a number that is
    // not finite or a pause outside 0 to 10 s.
    static std::string requestLine(const std::vector<Primitive>& primitives);

  private:
    void launchLocked();

    AXe axe_;
    std::string udid_;
    std::filesystem::path temporaryDirectory_;
    mutable std::mutex lock_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace clipmoor
