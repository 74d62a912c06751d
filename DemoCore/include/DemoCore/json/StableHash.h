#pragma once
// A hash of a text that is the same in every process and on every run: 64-bit FNV-1a over the text's
// UTF-8 bytes. Screen digests, the tool-catalogue hash and names derived from paths use it; the
// lower-case hexadecimal form of `hex` is the one stored and compared everywhere.

#include <cstdint>
#include <string>
#include <string_view>

namespace clipmoor::StableHash {

inline constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325;
inline constexpr std::uint64_t prime = 0x100000001b3;

// FNV-1a of the bytes of `text` (UTF-8) starting from `seed`; the empty text gives `seed`.
std::uint64_t fnv1a(std::string_view text, std::uint64_t seed) noexcept;
// FNV-1a from the standard offset basis.
std::uint64_t hash(std::string_view text) noexcept;
// `hash(text)` in lower-case hexadecimal without leading zeros: 1 to 16 digits, "0" for zero.
std::string hex(std::string_view text);

}  // namespace clipmoor::StableHash
