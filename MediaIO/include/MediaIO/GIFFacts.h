#pragma once
// The structure of a GIF file as giflib reads it: the logical screen, and one entry per image with
// the delay of its graphic control extension. The image data is skipped, not decompressed, so
// reading a long animation costs little.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace clipmoor {

struct GIFFacts {
    std::int64_t width = 0;  // logical screen
    std::int64_t height = 0;
    // One per image, in file order: the delay in centiseconds as stored (not clamped), or absent
    // when the image has no graphic control extension.
    std::vector<std::optional<std::int64_t>> delays;
    std::int64_t bytes = 0;

    friend bool operator==(const GIFFacts&, const GIFFacts&) = default;
};

namespace Stills {

// Nullopt for anything that is not a complete, well-formed GIF regular file.
std::optional<GIFFacts> gifFacts(const std::filesystem::path& file);

}  // namespace Stills

}  // namespace clipmoor
