#pragma once
// The facts of a written still, read back from the file, and their compact JSON for tool results.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct ImageInfo {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string type;                    // "public.png" or "public.jpeg"
    bool hasAlpha = false;               // the image declares an alpha channel
    std::string colorModel;              // "RGB", "Gray" or "CMYK"; empty when absent
    std::optional<std::string> profile;  // embedded profile's name ("sRGB IEC61966-2.1" for an sRGB chunk)
    std::optional<double> dpi;           // horizontal resolution
    std::int64_t bitsPerComponent = 0;
    std::int64_t bytes = 0;

    bool operator==(const ImageInfo&) const = default;

    // Throws ToolError "internal" "Could not read <file name>." for anything that is not a PNG or JPEG.
    static ImageInfo read(const std::filesystem::path& file);

    // {"size": "WxH", "format": "png"|"jpeg", "alpha", "color": "RGB (profile)", "dpi": n|null, "bytes"}
    JSONValue json() const;
};

}  // namespace clipmoor
