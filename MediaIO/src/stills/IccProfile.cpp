/*
 * Finds a readable name for an ICC profile held in memory. iccDescription looks through the tag
 * table for the first "desc" entry, checks that its data lies inside the profile, and reads it
 * either as counted ASCII or as UTF-16BE from a multi-language table. Profiles come from image
 * files, so offsets and lengths are compared with the bytes at hand before use, and a mismatch
 * gives nullopt.
 */
#include <cstdint>

#include "DemoCore/text/UTF8Encoding.h"
#include "stills/StillCodecs.h"

namespace clipmoor::stills {

namespace {

// The caller must make sure that at + 4 does not pass the end; nothing is checked here.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// UTF-16BE as the profile stores its names: pairs of surrogates make one scalar, a lone half reads as
// the replacement character rather than as bytes that are not UTF-8.
std::string utf8FromUTF16BE(std::string_view bytes) {
    std::string text;
    const auto unit = [&](std::size_t at) {
        return static_cast<char32_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                     static_cast<unsigned char>(bytes[at + 1]));
    };
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        char32_t code = unit(at);
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) <= 0xDFFF) {
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step
            // of two skips the low half just used.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        unicode::appendUTF8(text, code);
    }
    return text;
}

}  // namespace

std::optional<std::string> iccDescription(std::string_view profile) {
    // A 128-byte header and the four-byte tag count must be there before the table can be read.
    if (profile.size() < 132)
        return std::nullopt;
    const std::uint32_t tags = bigEndian32(profile, 128);
    for (std::uint32_t i = 0; i < tags; ++i) {
        const std::size_t entry = 132 + 12 * static_cast<std::size_t>(i);
        // Ends the loop at the end of the data, however large a count the profile claims.
        if (entry + 12 > profile.size())
            return std::nullopt;
        if (profile.substr(entry, 4) != "desc")
            continue;
        const std::size_t offset = bigEndian32(profile, entry + 4);
        const std::size_t size = bigEndian32(profile, entry + 8);
        // Subtracting after the first test keeps the comparison from wrapping, as offset + size
        // might where size_t is 32 bits.
        if (offset > profile.size() || size > profile.size() - offset || size < 12)
            return std::nullopt;
        const std::string_view tag = profile.substr(offset, size);
        if (tag.substr(0, 4) == "desc") {
            const std::size_t length = bigEndian32(tag, 8);
            if (length == 0 || length > tag.size() - 12)
                return std::nullopt;
            std::string text(tag.substr(12, length));
            // The stored length counts the closing NUL, which must not end up in the string.
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            return text;
        }
        if (tag.substr(0, 4) == "mluc" && tag.size() >= 28) {
            // The first record starts at byte 16 with language and country; its length is at 20
            // and its offset, counted from the start of the tag, at 24.
            const std::size_t length = bigEndian32(tag, 20);
            const std::size_t start = bigEndian32(tag, 24);
            if (start > tag.size() || length > tag.size() - start)
                return std::nullopt;
            return utf8FromUTF16BE(tag.substr(start, length));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace clipmoor::stills
