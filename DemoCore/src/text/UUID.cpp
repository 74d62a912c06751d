/*
 * Checks and creates UUIDs in the 36-character form with dashes.
 */
#include "DemoCore/text/UUID.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>

namespace clipmoor {

// Accepts both letter cases and checks the shape only, not the version or variant bits.
bool isCanonicalUUID(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string randomUUID() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    // Each reading of the device supplies 32 bits, which fill four bytes.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // Marks the value as a random UUID: the high half of byte 6 becomes 4 and the top two bits of
    // byte 8 become 10. For example 0xA3 turns into 0x43, and 0xFF into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 hexadecimal digits, 4 dashes and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace clipmoor
