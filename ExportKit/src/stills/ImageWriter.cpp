/*
 * Turns a rendered picture into PNG or JPEG bytes and hands them to a pending file. Both encode
 * and write first pass the picture through opaqueSRGB, so transparent pixels end up over white.
 * encode follows the caller's format and quality exactly, while write lets the preset choose the
 * format and tries to stay under its size limit.
 */
#include "ExportKit/stills/ImageWriter.h"

#include <sys/stat.h>

#include "ExportKit/stills/StillComposer.h"
#include "MediaIO/Stills.h"

namespace clipmoor::ImageWriter {

namespace {

StillFormat stillFormat(ImageFormat format) {
    return format == ImageFormat::png ? StillFormat::png : StillFormat::jpeg;
}

// A preset without maxBytes has no limit, and a file of exactly maxBytes still fits.
bool tooLarge(const std::string& bytes, const ScreenshotPreset& preset) {
    return preset.maxBytes && static_cast<std::int64_t>(bytes.size()) > *preset.maxBytes;
}

// The JPEG ladder: the first quality whose file fits, or the last one tried.
std::string jpegWithinLimit(const ImageView& opaque, const ScreenshotPreset& preset) {
    std::string bytes;
    for (double quality : jpegLadder) {
        bytes = Stills::encode(opaque, StillFormat::jpeg, quality);
        if (!tooLarge(bytes, preset))
            break;
    }
    return bytes;
}

// Reads the fourth byte of each pixel and stops at the first one below 255. Going through row()
// respects a stride wider than the pixels.
bool isOpaque(const ImageView& image) {
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            if (row[4 * x + 3] != 255)
                return false;
        }
    }
    return true;
}

// Appends instead of replacing: "home-6.9" becomes "home-6.9.jpg", where replace_extension would
// drop the ".9".
std::filesystem::path withExtension(const std::filesystem::path& location, ImageFormat format) {
    return location.string() + "." + std::string(ImageFormats::fileExtension(format));
}

}  // namespace

Bitmap opaqueSRGB(const ImageView& image) {
    if (image.empty() || isOpaque(image))
        return Bitmap::copy(image);
    try {
        auto canvas = StillComposer::bitmap(image.width, image.height);
        // White has to go down before the picture, since the canvas keeps no alpha and the blend
        // happens during draw.
        canvas.fill(1, 1, 1);
        canvas.draw(image, 0, 0, image.width, image.height);
        return canvas.image();
    } catch (...) {
        // The encoder flattens over white on its own; this only loses the canvas's drawing path.
        return Bitmap::copy(image);
    }
}

// Quality is passed on for JPEG only; for PNG it is dropped.
std::string encodedBytes(const ImageView& image, ImageFormat format, std::optional<double> quality) {
    const Bitmap opaque = opaqueSRGB(image);
    return Stills::encode(opaque.view(), stillFormat(format),
                          format == ImageFormat::jpeg ? quality : std::nullopt);
}

std::unique_ptr<PendingFile> encode(const ImageView& image, ImageFormat format, std::optional<double> quality,
                                    const std::filesystem::path& location, unsigned mode) {
    return Stills::writePending(encodedBytes(image, format, quality), location, mode);
}

std::unique_ptr<PendingFile> write(const ImageView& image, const ScreenshotPreset& preset,
                                   std::optional<ImageFormat> format, const std::filesystem::path& location,
                                   unsigned mode) {
    ImageFormat chosen = preset.formats.empty() ? ImageFormat::png : preset.formats.front();
    // The requested format counts only if the preset lists it; otherwise the preset's first format
    // stays.
    if (format && std::find(preset.formats.begin(), preset.formats.end(), *format) != preset.formats.end())
        chosen = *format;
    const Bitmap opaque = opaqueSRGB(image);
    if (chosen == ImageFormat::jpeg)
        return Stills::writePending(jpegWithinLimit(opaque.view(), preset), withExtension(location, chosen),
                                    mode);

    std::string png = Stills::encode(opaque.view(), StillFormat::png);
    const bool takesJPEG =
        std::find(preset.formats.begin(), preset.formats.end(), ImageFormat::jpeg) != preset.formats.end();
    // An oversized PNG falls back to JPEG, so the file can end in .jpg although PNG was asked for.
    // The last step of the ladder may still exceed the limit.
    if (tooLarge(png, preset) && takesJPEG) {
        return Stills::writePending(jpegWithinLimit(opaque.view(), preset),
                                    withExtension(location, ImageFormat::jpeg), mode);
    }
    return Stills::writePending(png, withExtension(location, ImageFormat::png), mode);
}

// Returns 0 both for an empty file and when stat fails, so callers cannot tell the two apart.
std::int64_t fileSize(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return 0;
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace clipmoor::ImageWriter
