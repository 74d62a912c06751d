#pragma once
// Helpers of the IPC tests: a short temporary folder for sockets, a raw peer that speaks frames
// byte by byte, and a clock moved by hand.

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DemoCore/time/Clock.h"
#include "IPC/IPCMessages.h"
#include "IPC/UnixSocket.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// Generous: a 64 MiB response takes seconds to encode under the sanitizers.
inline constexpr int testTimeoutMs = 60'000;

// Socket paths must stay under 104 bytes, so the folder lives directly under /tmp.
// A test folder that also holds the socket path of one server.
class SocketFolder : public TemporaryFolder {
  public:
    using TemporaryFolder::TemporaryFolder;
    std::string socketPath() const { return (path() / "run" / "ipc.sock").string(); }
};

// The next payload from a raw socket, or none at the end of the stream.
inline std::optional<std::string> readPayload(UnixSocket& socket, IPCFraming::Decoder& decoder,
                                              std::vector<std::string>& pending) {
    while (pending.empty()) {
        std::string bytes = socket.read(65536);
        if (bytes.empty())
            return std::nullopt;
        for (auto& payload : decoder.feed(bytes))
            pending.push_back(std::move(payload));
    }
    std::string next = pending.front();
    pending.erase(pending.begin());
    return next;
}

// A connection that reads whole responses.
class RawPeer {
  public:
    explicit RawPeer(std::shared_ptr<UnixSocket> socket) : socket(std::move(socket)) {}
    // A fault shows as a failed read after a few seconds rather than a test that hangs.
    static RawPeer connect(const std::string& path) {
        RawPeer peer(UnixSocket::connect(path));
        peer.socket->setTimeouts(testTimeoutMs, testTimeoutMs);
        return peer;
    }
    void sendRequest(std::int64_t id, const std::string& tool, JSONValue arguments = nullptr) {
        socket->write(IPCFraming::encode(IPCRequest{id, tool, std::move(arguments), {}, {}, {}}));
    }
    void sendPayload(const std::string& payload) { socket->write(IPCFraming::frame(payload)); }

    // None once the server has closed the connection (reset included).
    std::optional<IPCResponse> nextResponse() {
        std::optional<std::string> payload;
        try {
            payload = readPayload(*socket, decoder, pending);
        } catch (const UnixSocket::SocketError& error) {
            if (error.code() != ECONNRESET)
                throw;
        }
        if (!payload)
            return std::nullopt;
        return json::decodeText<IPCResponse>(*payload);
    }

    std::shared_ptr<UnixSocket> socket;
    IPCFraming::Decoder decoder;
    std::vector<std::string> pending;
};

// A clock moved by hand for threads that wait on it: a wait with a deadline lasts until the clock
// is moved (or its condition is notified), so a test moves time only once the server waits.
class ManualClock final : public Clock {
  public:
    SystemTime now() const override {
        std::lock_guard guard(lock_);
        return now_;
    }
    void sleep(std::chrono::duration<double> duration) const override {
        advance(std::chrono::duration_cast<SystemTime::duration>(duration));
    }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override {
        const Waiter waiter{lock.mutex(), &wake};
        {
            std::lock_guard guard(lock_);
            if (now_ >= deadline)
                return;
            // Registered while `lock` is held: a move of the clock notifies only once this wait
            // has released it, so no move is missed.
            waiters_.push_back(waiter);
            furthestDeadline_ = std::max(furthestDeadline_, deadline);
            changed_.notify_all();
        }
        wake.wait(lock);
        std::lock_guard guard(lock_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
    }

    void advance(SystemTime::duration step) const {
        std::vector<Waiter> waiting;
        {
            std::lock_guard guard(lock_);
            now_ += step;
            waiting = waiters_;
        }
        for (const Waiter& waiter : waiting) {
            std::lock_guard guard(*waiter.first);
            waiter.second->notify_all();
        }
    }
    // Whether, within a few seconds, a wait has begun whose deadline is `deadline` or later. A
    // count of waits would not do: a thread woken by an earlier change may begin its wait late.
    bool awaitWaitUntil(SystemTime deadline) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10),
                                 [&] { return furthestDeadline_ >= deadline; });
    }

  private:
    using Waiter = std::pair<std::mutex*, std::condition_variable*>;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable SystemTime now_{std::chrono::hours(24 * 365 * 50)};
    mutable std::vector<Waiter> waiters_;
    mutable SystemTime furthestDeadline_ = SystemTime::min();
};

}  // namespace clipmoor::testing
