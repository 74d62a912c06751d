#pragma once
// PNG and JPEG stills. Written stills are opaque 8-bit sRGB at 72 dpi (PNG: an sRGB chunk and a
// pHYs chunk; JPEG: a JFIF header with a density of 72 dpi); transparent areas come out white.
// Read stills become premultiplied BGRA, with a cap on their pixel count checked before any pixel
// is decoded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/documents/PendingFile.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor {

enum class StillFormat { png, jpeg };

// The facts of a still file, as image readers report them.
struct StillFacts {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string type;                    // "public.png" or "public.jpeg"
    bool hasAlpha = false;               // an alpha channel or a transparency chunk
    std::string colorModel;              // "RGB", "Gray" or "CMYK"
    std::optional<std::string> profile;  // name of the embedded colour profile
    std::optional<double> dpi;           // horizontal resolution
    std::int64_t bitsPerComponent = 0;
    std::int64_t bytes = 0;

    friend bool operator==(const StillFacts&, const StillFacts&) = default;
};

namespace Stills {

constexpr double dpi = 72;
constexpr std::int64_t defaultMaxPixels = 100'000'000;

// The encoded file's bytes. `quality` (0 to 1) applies to JPEG only (0.92 when absent). Throws
// ToolError "internal" "png encoding failed." / "jpeg encoding failed.".
std::string encode(const ImageView& image, StillFormat format, std::optional<double> quality = std::nullopt);

// Encodes and writes the file, replacing any file there only once the new one is complete.
void write(const ImageView& image, StillFormat format, std::optional<double> quality,
           const std::filesystem::path& file);

// Writes encoded bytes beside `file` under a temporary name; the file takes its real name only when
// the caller commits (after reading it back), and is removed when the caller drops it uncommitted.
// `mode` is the file's as PendingFile takes it. Throws std::system_error (a full disk included).
std::unique_ptr<PendingFile> writePending(std::string_view bytes, const std::filesystem::path& file,
                                          unsigned mode = 0666);

// Reads the facts. Throws ToolError "internal" "Could not read <file name>." for anything that is
// not a readable PNG or JPEG regular file.
StillFacts facts(const std::filesystem::path& file);

// Decodes to premultiplied BGRA. Throws ToolError "bad_request" when the picture has more pixels than
// `maxPixels`, and "internal" "Could not read <file name>." for anything unreadable.
Bitmap decode(const std::filesystem::path& file, std::int64_t maxPixels = defaultMaxPixels);
// The same for the bytes of a PNG or JPEG file held in memory; `name` names them in the refusals.
Bitmap decodeData(std::string_view bytes, const std::string& name, std::int64_t maxPixels = defaultMaxPixels);

}  // namespace Stills

}  // namespace clipmoor
