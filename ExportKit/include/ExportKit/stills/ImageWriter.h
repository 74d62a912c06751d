#pragma once
// Writes stills as PNG or JPEG: always opaque (transparent areas come out white), sRGB, tagged
// 72 dpi, and kept under the preset's byte limit by stepping the JPEG quality down (in memory).
//
// Nothing takes the real name until the caller has read the file back and judged it: every write
// hands back a pending file (see DemoCore/documents/PendingFile.h) for the caller to commit, so a failed or
// rejected still never replaces the last good one.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DemoCore/documents/PendingFile.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor::ImageWriter {

inline constexpr int dpi = 72;
// The qualities tried in turn while a JPEG is larger than the preset allows.
inline constexpr double jpegLadder[] = {0.92, 0.86, 0.8, 0.72, 0.64, 0.55};

// The still for `preset` at `location` plus ".png" or ".jpg" (the pending file's target): the
// requested format when the preset lists it, else the preset's first. A PNG over the byte limit of
// a preset that also takes JPEG becomes a JPEG. A still that stays too large is still written; the
// validator reports it. Throws ToolError "internal" "<format> encoding failed." and the file
// system's errors (a full disk included). `mode` is the file's as PendingFile takes it.
std::unique_ptr<PendingFile> write(const ImageView& image, const ScreenshotPreset& preset,
                                   std::optional<ImageFormat> format, const std::filesystem::path& location,
                                   unsigned mode = 0666);

// One encoding at the complete location; quality (0 to 1) for JPEG only.
std::unique_ptr<PendingFile> encode(const ImageView& image, ImageFormat format, std::optional<double> quality,
                                    const std::filesystem::path& location, unsigned mode = 0666);

// The encoded bytes alone.
std::string encodedBytes(const ImageView& image, ImageFormat format, std::optional<double> quality);

// The picture as given when every pixel is opaque, otherwise drawn over opaque white on a still
// canvas; the picture as given when no canvas can be made.
Bitmap opaqueSRGB(const ImageView& image);

// A file's size in bytes, 0 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);

}  // namespace clipmoor::ImageWriter
