/*
 * Wraps both grabbed pictures as premultiplied BGRA pixel views over their own bytes and lets
 * FrameDiff work out the changed fraction.
 */
#include "FramePair.h"

#include "DemoCore/geometry/FrameDiff.h"

namespace clipmoor::TakeMovie {

double changedFraction(const GrabbedPicture& a, const GrabbedPicture& b) {
    auto view = [](const GrabbedPicture& p) {
        return PixelView{p.width, p.height, p.bytesPerRow, PixelFormat::bgra8Premultiplied, p.bgra};
    };
    return FrameDiff::changedFraction(view(a), view(b));
}

}  // namespace clipmoor::TakeMovie
