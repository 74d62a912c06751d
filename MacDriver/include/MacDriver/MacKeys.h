#pragma once
// Keys as agents name them ("return", "a", "cmd+shift+z") turned into an X keysym with modifier
// masks. The app's own shortcuts on this desktop use Control where a Mac app uses Command, so cmd
// and ctrl both mean Control; option and alt mean Mod1, super Mod4.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clipmoor::MacKeys {

// X modifier masks (the core protocol's fixed bits).
inline constexpr std::uint32_t shiftMask = 1u << 0;
inline constexpr std::uint32_t controlMask = 1u << 2;
inline constexpr std::uint32_t mod1Mask = 1u << 3;
inline constexpr std::uint32_t mod4Mask = 1u << 6;

struct Shortcut {
    std::uint32_t keysym = 0;
    std::uint32_t modifiers = 0;  // union of the masks above; 0 without a modifier

    bool operator==(const Shortcut&) const = default;
};

// Throws ToolError bad_request ("Empty key.", "Unknown modifier <m> (...).", "Unknown key <k>. ...").
Shortcut parse(std::string_view text);

// The key names parse accepts, sorted.
std::vector<std::string> keyNames();

}  // namespace clipmoor::MacKeys
