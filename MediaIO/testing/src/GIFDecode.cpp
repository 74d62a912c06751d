/*
 * Reads a whole GIF with giflib and draws its images in file order onto one canvas, so each
 * decoded image carries the picture as it stands once that image is drawn. A giflib failure
 * becomes an exception. The other helpers run an outside tool for its output and load a file as
 * raw bytes.
 */
#include "MediaIOTesting/GIFDecode.h"

#include <gif_lib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "DemoCore/process/Shell.h"
#include "MediaIOTesting/MediaTools.h"

namespace clipmoor::testing {

DecodedGIF decodeGIF(const std::filesystem::path& file) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif)
        throw std::runtime_error("giflib cannot open " + file.string());
    if (DGifSlurp(gif) != GIF_OK) {
        // The throw would leak the plain giflib handle, so it is closed first.
        DGifCloseFile(gif, &error);
        throw std::runtime_error("giflib cannot read " + file.string());
    }
    DecodedGIF out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    if (gif->SColorMap) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            out.colorTable.push_back({c.Red, c.Green, c.Blue});
        }
    }
    // Lives across the loop: pixels that an image skips or does not cover keep what earlier images
    // drew.
    std::vector<GIF::RGB> canvas(static_cast<std::size_t>(out.width * out.height));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        DecodedImage decoded;
        decoded.left = image.ImageDesc.Left;
        decoded.top = image.ImageDesc.Top;
        decoded.width = image.ImageDesc.Width;
        decoded.height = image.ImageDesc.Height;
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            decoded.delay = control.DelayTime;
            decoded.transparent = control.TransparentColor;
            decoded.disposal = control.DisposalMode;
        }
        for (int y = 0; y < decoded.height; ++y) {
            for (int x = 0; x < decoded.width; ++x) {
                const int index = image.RasterBits[y * decoded.width + x];
                // giflib reports -1 for no transparent colour, which no raster index (0 to 255)
                // equals.
                if (index == decoded.transparent)
                    continue;
                // An image at left 2, top 1 puts its pixel (1, 0) at canvas (3, 1), entry 13 when
                // the canvas is 10 wide.
                const int cx = decoded.left + x, cy = decoded.top + y;
                if (cx < out.width && cy < out.height && index < static_cast<int>(out.colorTable.size()))
                    canvas[static_cast<std::size_t>(cy * out.width + cx)] = out.colorTable[index];
            }
        }
        decoded.canvas = canvas;
        out.images.push_back(std::move(decoded));
    }
    DGifCloseFile(gif, &error);
    return out;
}

std::string runTool(const std::string& name, const std::vector<std::string>& arguments) {
    return Shell::runChecked(toolPath(name), arguments).stdout;
}

std::string readBytes(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace clipmoor::testing
