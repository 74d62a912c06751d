#pragma once
// The wire format of the channel between clipmoor-mcp and the app: frames of a 4-byte big-endian
// length followed by that many bytes of compact JSON, each holding one request or one response.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

// One tool call. `id` is numbered by the calling client and comes back in the response;
// `helperPid` is never trusted from the client: the server sets it from the socket.
struct IPCRequest {
    std::int64_t id = 0;
    std::string tool;
    JSONValue arguments;
    std::optional<std::string> cwd;
    std::optional<std::string> client;
    std::optional<std::int32_t> helperPid;

    friend bool operator==(const IPCRequest&, const IPCRequest&) = default;

    static auto jsonFields() {
        return std::tuple{json::field("id", &IPCRequest::id),
                          json::field("tool", &IPCRequest::tool),
                          json::field("arguments", &IPCRequest::arguments),
                          json::field("cwd", &IPCRequest::cwd),
                          json::field("client", &IPCRequest::client),
                          json::field("helper_pid", &IPCRequest::helperPid)};
    }
};

// The answer to one request: normally exactly one of `result` and `error`. The error travels in
// its coded form (field names as keys).
struct IPCResponse {
    std::int64_t id = 0;
    std::optional<JSONValue> result;
    std::optional<ToolError> error;

    IPCResponse() = default;
    IPCResponse(std::int64_t id, JSONValue result) : id(id), result(std::move(result)) {}
    IPCResponse(std::int64_t id, ToolError error) : id(id), error(std::move(error)) {}

    friend bool operator==(const IPCResponse&, const IPCResponse&) = default;

    static auto jsonFields() {
        return std::tuple{json::field("id", &IPCResponse::id), json::field("result", &IPCResponse::result),
                          json::field("error", &IPCResponse::error)};
    }
};

namespace IPCFraming {

// The largest payload a reader accepts (64 MiB); a larger announced length breaks the stream.
inline constexpr std::uint32_t maxFrameBytes = 67'108'864;

class FrameTooLarge : public std::runtime_error {
  public:
    explicit FrameTooLarge(std::int64_t bytes);
    std::int64_t bytes;
};

// The length header followed by the payload.
std::string frame(std::string_view payload);

// The record's compact JSON, framed. Throws JSONEncodingError.
template <class T>
std::string encode(const T& record) {
    return frame(json::encodeText(record));
}

// Splits a byte stream into payloads; one per connection end.
class Decoder {
  public:
    // The payloads completed by these bytes, in stream order. Throws FrameTooLarge as soon as a
    // header announces more than maxFrameBytes; the stream cannot be read any further after it.
    std::vector<std::string> feed(std::string_view bytes);
    // Whether part of a frame has been fed and its rest is still to come.
    bool holdsPartialFrame() const { return !buffer_.empty(); }

  private:
    std::string buffer_;
};

}  // namespace IPCFraming

// The "id" of a payload that is not a whole record, so that it can still be answered; none when
// the payload is not a JSON object with an integral "id".
std::optional<std::int64_t> payloadId(std::string_view payload);

}  // namespace clipmoor
