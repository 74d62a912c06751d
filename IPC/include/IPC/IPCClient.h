#pragma once
// The calling end of the channel: one connection, one call at a time, responses matched by id.
// Not for sharing between concurrent callers.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "IPC/IPCMessages.h"
#include "IPC/UnixSocket.h"

namespace clipmoor {

class IPCClient {
  public:
    // Connects; with a time-out, both directions give up after that many milliseconds.
    // Throws UnixSocket::SocketError.
    explicit IPCClient(const std::string& path, std::optional<int> timeoutMs = std::nullopt);

    // Sends one request (ids 1, 2, 3, … on this connection) and returns the response with its id;
    // a response carrying an error is a normal result. Throws UnixSocket::SocketError,
    // IPCFraming::FrameTooLarge, JSONEncodingError, and ToolError: "app_unreachable" when the app
    // closed the connection (or this client had closed itself before), "internal" when the
    // response for this id cannot be read.
    //
    // A stream that can no longer be trusted (a failed write, a broken read, an oversized frame)
    // closes the client: `isClosed` turns true so that its owner connects anew.
    IPCResponse call(const std::string& tool, const JSONValue& arguments,
                     const std::optional<std::string>& cwd = std::nullopt,
                     const std::optional<std::string>& client = std::nullopt);

    // Whether the peer has closed the connection, or this client has closed itself.
    bool isClosed() const;

  private:
    void closeSelf();

    std::shared_ptr<UnixSocket> socket_;
    IPCFraming::Decoder decoder_;
    std::deque<std::string> pending_;
    std::string chunk_;
    std::int64_t nextId_ = 1;
    bool closed_ = false;
};

}  // namespace clipmoor
