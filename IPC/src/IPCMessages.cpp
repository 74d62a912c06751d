/*
 * Turns payloads into length-prefixed frames and back. The decoder keeps an unfinished frame
 * between feeds, so reads may split or join frames at any byte.
 */
#include "IPC/IPCMessages.h"

namespace clipmoor {
namespace IPCFraming {

FrameTooLarge::FrameTooLarge(std::int64_t bytes)
    : std::runtime_error("IPC frame of " + std::to_string(bytes) + " bytes exceeds the limit of " +
                         std::to_string(maxFrameBytes) + " bytes"),
      bytes(bytes) {}

std::string frame(std::string_view payload) {
    // The limit is not checked here: the caller must keep the payload within maxFrameBytes.
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string out;
    out.reserve(4 + payload.size());
    // High byte first: a payload of 300 bytes gets the header 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    out.append(payload);
    return out;
}

std::vector<std::string> Decoder::feed(std::string_view bytes) {
    buffer_.append(bytes);
    std::vector<std::string> payloads;
    std::size_t start = 0;
    while (buffer_.size() - start >= 4) {
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(buffer_[start + i]);
        // Checked as soon as the header is in, before waiting for the body. Payloads completed
        // earlier in this same feed are lost with the throw.
        if (length > maxFrameBytes) {
            buffer_.erase(0, start);
            throw FrameTooLarge(length);
        }
        if (buffer_.size() - start - 4 < length)
            break;
        payloads.push_back(buffer_.substr(start + 4, length));
        start += 4 + length;
    }
    // Consumed frames are dropped once per call, not once per frame.
    buffer_.erase(0, start);
    return payloads;
}

}  // namespace IPCFraming

std::optional<std::int64_t> payloadId(std::string_view payload) {
    try {
        JSONValue value = JSONValue::parse(payload);
        const JSONValue* id = value.get("id");
        return id ? id->intValue() : std::nullopt;
    } catch (const JSONDecodingError&) {
        return std::nullopt;
    }
}

}  // namespace clipmoor
