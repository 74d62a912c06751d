#pragma once
// The two codecs behind Stills; each reports failure by returning false or nullopt, never by a
// jump across C++ frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MediaIO/Bitmap.h"
#include "MediaIO/Stills.h"

namespace clipmoor::stills {

// Opaque BGRX rows (alpha ignored) to file bytes.
bool encodePNG(const ImageView& opaque, std::string& out);
bool encodeJPEG(const ImageView& opaque, int quality, std::string& out);

// Facts without the byte count and type; nullopt when the bytes are not a readable file.
std::optional<StillFacts> pngFacts(std::string_view bytes);
std::optional<StillFacts> jpegFacts(std::string_view bytes);

enum class DecodeResult { ok, unreadable, tooLarge };
DecodeResult decodePNG(std::string_view bytes, std::int64_t maxPixels, Bitmap& out);
DecodeResult decodeJPEG(std::string_view bytes, std::int64_t maxPixels, Bitmap& out);

// The description of an ICC profile ('desc' tag, ASCII or the first Unicode record).
std::optional<std::string> iccDescription(std::string_view profile);

}  // namespace clipmoor::stills
