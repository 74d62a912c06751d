#pragma once
// A grabbed picture handed from the movie reader to the frame comparison. The two sides use picture
// types of different modules, so they meet only through these plain bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clipmoor::TakeMovie {

struct GrabbedPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> bgra;  // premultiplied
};

// The changed fraction of the two pictures' grey thumbnails (0 to 1).
double changedFraction(const GrabbedPicture& a, const GrabbedPicture& b);

}  // namespace clipmoor::TakeMovie
