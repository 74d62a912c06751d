/*
 * Keeps small pieces of the telemetry's lasting state in the user defaults and makes its ids.
 * installID() gives a random id that is stored and reused, markFirst() remembers which keys have
 * already occurred, and makeSessionID() gives an id that begins with the time and is not stored
 * here. Both kinds of id start from the system's random bytes and go through withVersion() and
 * canonical().
 */
#include "Telemetry/InstallState.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace clipmoor::TelemetryState {
namespace {

std::array<unsigned char, 16> randomBytes() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes or fail when interrupted, so the loop asks for the
        // rest until all 16 are there.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

// 8-4-4-4-12 lower-case hexadecimal digits.
std::string canonical(const std::array<unsigned char, 16>& bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text;
}

// Only the upper half of byte 6 and the top two bits of byte 8 change: with version 4, 0xAB in
// byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
std::array<unsigned char, 16> withVersion(std::array<unsigned char, 16> bytes, unsigned char version) {
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | (version << 4));
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

}  // namespace

bool isEnabled(const UserDefaults& defaults) {
    return defaults.boolean("TelemetryEnabled").value_or(true);
}

// True when the key is newly marked. A known key or an update that throws gives false, so a first
// is rather lost than counted twice.
bool markFirst(const std::string& key, UserDefaults& defaults) {
    try {
        return defaults.update("TelemetryFirsts", [&key](std::optional<JSONValue>& stored) {
            std::vector<std::string> marked;
            if (stored && stored->asArray()) {
                for (const JSONValue& item : *stored->asArray()) {
                    if (auto text = item.stringValue())
                        marked.push_back(*text);
                }
            }
            if (std::find(marked.begin(), marked.end(), key) != marked.end())
                return false;
            marked.push_back(key);
            std::sort(marked.begin(), marked.end());
            stored = JSONValue(JSONValue::Array(marked.begin(), marked.end()));
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}

std::string installID(UserDefaults& defaults) {
    // A candidate in case nothing usable is stored: an existing id replaces it, while an empty or
    // non-text value is overwritten by it.
    std::string id = canonical(withVersion(randomBytes(), 4));
    try {
        defaults.update("TelemetryInstallID", [&id](std::optional<JSONValue>& stored) {
            if (auto existing = stored ? stored->stringValue() : std::nullopt;
                existing && !existing->empty()) {
                id = *existing;
                return false;
            }
            stored = JSONValue(id);
            return true;
        });
    } catch (const std::exception&) {
        // An unwritable store still gives this run an id.
    }
    return id;
}

std::string makeSessionID(SystemTime time) {
    std::array<unsigned char, 16> bytes = randomBytes();
    const auto milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    // The low 48 bits of the time, highest byte first, so ids sort by millisecond: 0x0123456789AB
    // gives 01234567-89ab-7 and then random digits.
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(milliseconds >> (8 * (5 - i)));
    return canonical(withVersion(bytes, 7));
}

}  // namespace clipmoor::TelemetryState
