#pragma once
// Helpers of the IPC tests: a short temporary folder for sockets, and a raw peer that speaks
// frames byte by byte.

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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

}  // namespace clipmoor::testing
