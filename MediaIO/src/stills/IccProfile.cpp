#include <cstdint>

#include "stills/StillCodecs.h"

namespace clipmoor::stills {

namespace {

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

void appendUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::optional<std::string> iccDescription(std::string_view profile) {
    if (profile.size() < 132)
        return std::nullopt;
    const std::uint32_t tags = bigEndian32(profile, 128);
    for (std::uint32_t i = 0; i < tags; ++i) {
        const std::size_t entry = 132 + 12 * static_cast<std::size_t>(i);
        if (entry + 12 > profile.size())
            return std::nullopt;
        if (profile.substr(entry, 4) != "desc")
            continue;
        const std::size_t offset = bigEndian32(profile, entry + 4);
        const std::size_t size = bigEndian32(profile, entry + 8);
        if (offset > profile.size() || size > profile.size() - offset || size < 12)
            return std::nullopt;
        const std::string_view tag = profile.substr(offset, size);
        if (tag.substr(0, 4) == "desc") {
            const std::size_t length = bigEndian32(tag, 8);
            if (length == 0 || length > tag.size() - 12)
                return std::nullopt;
            std::string text(tag.substr(12, length));
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            return text;
        }
        if (tag.substr(0, 4) == "mluc" && tag.size() >= 28) {
            const std::size_t length = bigEndian32(tag, 20);
            const std::size_t start = bigEndian32(tag, 24);
            if (start > tag.size() || length > tag.size() - start)
                return std::nullopt;
            std::string text;
            for (std::size_t at = start; at + 1 < start + length; at += 2) {
                appendUTF8(text, (static_cast<unsigned char>(tag[at]) << 8) |
                                     static_cast<unsigned char>(tag[at + 1]));
            }
            return text;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace clipmoor::stills
