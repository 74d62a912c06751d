#pragma once
// Grey pictures the text scanner works on: the change thumbnail and the picture given to recognition.

#include <cstdint>
#include <vector>

#include "MediaIO/Bitmap.h"

namespace clipmoor::scanimages {

// Luma (0.299 R + 0.587 G + 0.114 B) of premultiplied BGRA, as drawn over black.
std::uint8_t luma(const std::uint8_t* bgra);

// The picture in grey at width × height: each output pixel the average of the exact source area it
// covers when reducing, bilinear when enlarging. Rows packed. Empty for an empty picture or size.
std::vector<std::uint8_t> grey(const ImageView& image, int width, int height);

// Dark marks on a light ground, made black on plain white: each pixel's depth below the lightest
// ground around it (a grey closing over `radius` pixels) is stretched by the local contrast (that
// ground less the darkest value around), so text on grey panels, grey labels and coloured links all
// look alike to a global threshold. Places of less contrast than `minimumContrast` (compression
// noise) become white, as do light marks on a darker patch. Rows packed.
inline constexpr int minimumContrast = 48;
void flattenBackground(std::vector<std::uint8_t>& grey, int width, int height, int radius);

}  // namespace clipmoor::scanimages
