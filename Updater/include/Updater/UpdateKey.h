#pragma once
// The update key a bundle trusts: the base64 Ed25519 public key stored under "CMUpdatePublicKey" in
// its Contents/Info.plist. The bundle signature covers Info.plist, so a signed bundle cannot have
// its key swapped unnoticed, and a copy of a build can carry a key of its own without a rebuild.

#include <filesystem>
#include <string>

namespace clipmoor::updater {

inline constexpr const char* publicKeyInfoKey = "CMUpdatePublicKey";

// The key text of the bundle's Info.plist (XML or binary); empty, which refuses every update, when
// the file cannot be read, is not a dictionary or lacks the key as text. Never throws.
std::string bundlePublicKey(const std::filesystem::path& bundle);

}  // namespace clipmoor::updater
