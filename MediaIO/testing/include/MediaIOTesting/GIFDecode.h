#pragma once
// An independent reading of GIF files for tests: giflib decodes every image and composes it onto
// the canvas as a viewer would (transparent pixels keep what is shown).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaIO/GIF.h"

namespace clipmoor::testing {

struct DecodedImage {
    int left = 0, top = 0, width = 0, height = 0;
    int delay = -1;        // centiseconds, -1 without a graphic control extension
    int transparent = -1;  // transparent index, -1 without one
    int disposal = -1;
    std::vector<GIF::RGB> canvas;  // the whole screen after this image, row by row
};

struct DecodedGIF {
    int width = 0, height = 0;
    std::vector<GIF::RGB> colorTable;
    std::vector<DecodedImage> images;
};

// Throws std::runtime_error when giflib cannot read the file.
DecodedGIF decodeGIF(const std::filesystem::path& file);

// Runs a tool from /usr/bin through the process runner and returns its standard output; throws
// when it fails.
std::string runTool(const std::string& name, const std::vector<std::string>& arguments);

std::string readBytes(const std::filesystem::path& file);

}  // namespace clipmoor::testing
