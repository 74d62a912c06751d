/*
 * Turns the on-screen window of a process into PNG bytes. The window is found first, and a missing
 * one ends in a ToolError before pixels are read; then it is grabbed, shrunk by area averaging if
 * needed, and encoded from memory.
 */
#include "Recorder/WindowScreenshot.h"

#include <algorithm>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/Stills.h"
#include "PictureFit.h"
#include "X11Desktop/WindowCapture.h"

namespace clipmoor::WindowScreenshot {

std::string capture(DesktopConnection& desktop, std::int32_t pid, std::int64_t width,
                    const ProcessTree& processes) {
    std::optional<WindowCapture> found = WindowCapture::find(desktop, pid, processes);
    if (!found)
        throw ToolError("window_offscreen", "The app's window is not on screen.");
    // The cap keeps small windows at their size: 800 wanted of 1600 gives 0.5, of 600 gives 1.0. A
    // width of zero or less counts as 1.
    const double scale =
        std::min(1.0, static_cast<double>(std::max<std::int64_t>(width, 1)) / found->window.frame.width);
    BGRAFrame grabbed;
    {
        WindowPicture picture(desktop, *found, processes);
        picture.grab(grabbed);
    }
    const int pictureWidth = std::max(1, found->pixelWidth(scale));
    const int pictureHeight = std::max(1, found->pixelHeight(scale));
    if (pictureWidth == grabbed.width && pictureHeight == grabbed.height)
        return pngData(grabbed);
    BGRAFrame scaled;
    areaAverage(grabbed, scaled, pictureWidth, pictureHeight);
    return pngData(scaled);
}

std::string pngData(const BGRAFrame& picture) {
    const ImageView view{picture.bytes.data(), picture.width, picture.height,
                         static_cast<std::ptrdiff_t>(picture.stride)};
    return Stills::encode(view, StillFormat::png);
}

}  // namespace clipmoor::WindowScreenshot
