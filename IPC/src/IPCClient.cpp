/*
 * Sends one request frame at a time and blocks until the response with the same id arrives. Bytes
 * read go through decoder_, and whole payloads queue in pending_, where call takes them from the
 * front and drops those of other ids. Both outlive a call, so what one call leaves behind is
 * looked at by the next. After closeSelf, later calls throw before writing. No lock is taken here,
 * so calls must not overlap.
 */
#include "IPC/IPCClient.h"

#include <cerrno>
#include <span>

namespace clipmoor {
namespace {

constexpr std::size_t readChunkBytes = 65536;

ToolError appUnreachable() {
    return ToolError(std::string(codes::appUnreachable),
                     "Clipmoor closed the connection; it may have quit. Retry the call.");
}

}  // namespace

IPCClient::IPCClient(const std::string& path, std::optional<int> timeoutMs)
    : socket_(UnixSocket::connect(path)) {
    // The limit holds for each single read or write, not for the whole call: a response arriving
    // in pieces may take longer.
    if (timeoutMs)
        socket_->setTimeouts(*timeoutMs, *timeoutMs);
}

bool IPCClient::isClosed() const {
    return closed_ || socket_->isPeerClosed();
}

void IPCClient::closeSelf() {
    closed_ = true;
    socket_->shutdown();
}

IPCResponse IPCClient::call(const std::string& tool, const JSONValue& arguments,
                            const std::optional<std::string>& cwd, const std::optional<std::string>& client) {
    const std::int64_t id = nextId_++;
    if (closed_)
        throw appUnreachable();

    IPCRequest request{id, tool, arguments, cwd, client, std::nullopt};
    std::string payload = json::encodeText(request);
    // The app would drop the whole connection over a frame it refuses; refuse it here instead.
    if (payload.size() > IPCFraming::maxFrameBytes) {
        throw IPCFraming::FrameTooLarge(static_cast<std::int64_t>(payload.size()));
    }
    try {
        socket_->write(IPCFraming::frame(payload));
    } catch (const UnixSocket::SocketError&) {
        // Part of the frame may be on the wire: nothing after it could be read as a frame.
        closeSelf();
        throw;
    }

    for (;;) {
        while (!pending_.empty()) {
            std::string next = std::move(pending_.front());
            pending_.pop_front();
            try {
                IPCResponse response = json::decodeText<IPCResponse>(next);
                if (response.id == id)
                    return response;
            } catch (const JSONDecodingError& error) {
                // While id 7 is awaited, an unreadable payload naming 7 ends the call; one naming
                // 6, or no id at all, is skipped like a late response.
                if (payloadId(next) == id) {
                    throw ToolError(std::string(codes::internal),
                                    "Clipmoor's response to " + tool + " could not be read: " + error.what());
                }
            }
        }

        std::size_t count = 0;
        chunk_.resize(readChunkBytes);
        try {
            count = socket_->read(std::span<char>(chunk_));
        } catch (const UnixSocket::SocketError& error) {
            // A receive time-out leaves the stream intact: a late response is skipped by its id.
            if (error.code() != EAGAIN && error.code() != EWOULDBLOCK)
                closeSelf();
            throw;
        }
        if (count == 0) {
            closeSelf();
            throw appUnreachable();
        }
        try {
            for (std::string& payload : decoder_.feed(std::string_view(chunk_.data(), count)))
                pending_.push_back(std::move(payload));
        } catch (const IPCFraming::FrameTooLarge&) {
            // The refused header stays at the front of the decoder's buffer, so each later feed
            // would throw again.
            closeSelf();
            throw;
        }
    }
}

}  // namespace clipmoor
