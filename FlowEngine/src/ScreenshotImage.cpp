/*
 * Decodes the driver's PNG, scales it to fit maxSide and encodes it again. Tool errors of the
 * media layer are caught on both sides and replaced by internal errors with fixed texts, so
 * callers see the same message whatever the cause.
 */
#include "ScreenshotImage.h"

#include <string_view>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/Stills.h"

namespace clipmoor {

std::string encodeScreenshot(const std::vector<std::uint8_t>& png, int maxSide) {
    Bitmap picture;
    try {
        picture = Stills::decodeData(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                                     "screenshot.png");
    } catch (const ToolError&) {
        throw ToolError(std::string(codes::internal), "Could not read the screenshot.");
    }
    // A decode that returns an empty picture is treated like one that throws.
    if (picture.empty())
        throw ToolError(std::string(codes::internal), "Could not read the screenshot.");
    const Bitmap smaller = picture.scaledToFit(maxSide);
    try {
        return Stills::encode(smaller.view(), StillFormat::png);
    } catch (const ToolError&) {
        throw ToolError(std::string(codes::internal), "PNG encoding failed");
    }
}

}  // namespace clipmoor
