/*
 * Plays back a given list of timed bitmaps as a frame source, and can fail at a chosen position.
 * position_ counts the frames already handed out, so the current one is at position_ - 1, and zero
 * means that next() has not yet succeeded.
 */
#include <stdexcept>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/FrameSource.h"

namespace clipmoor {

FakeFrameSource::FakeFrameSource(std::vector<std::pair<double, Bitmap>> frames,
                                 std::optional<std::size_t> failAt)
    : frames_(std::move(frames)), failAt_(failAt) {}

bool FakeFrameSource::next() {
    // Tested before the end of the list, so a failAt equal to the number of frames fails after the
    // last one instead of ending. The position does not move, so further calls fail too.
    if (failAt_ && position_ == *failAt_) {
        throw ToolError(std::string(codes::badRequest),
                        "Decoding failed: damaged picture in the fake source.");
    }
    if (position_ >= frames_.size())
        return false;
    ++position_;
    return true;
}

double FakeFrameSource::timeMs() const {
    return position_ ? frames_[position_ - 1].first : 0.0;
}
int FakeFrameSource::width() const {
    return position_ ? frames_[position_ - 1].second.width() : 0;
}
int FakeFrameSource::height() const {
    return position_ ? frames_[position_ - 1].second.height() : 0;
}

void FakeFrameSource::convert(Bitmap& into, int width, int height) const {
    if (!position_)
        throw std::logic_error("FakeFrameSource::convert without a current frame");
    const Bitmap& source = frames_[position_ - 1].second;
    // Counts plain copies at the source's own size as well as scaled conversions.
    ++conversions_;
    if (width <= 0 || height <= 0 || (width == source.width() && height == source.height())) {
        into = source;
        return;
    }
    // Area average: each target pixel is the mean of the source pixels it covers.
    into = Bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        const int y0 = y * source.height() / height;
        // At least one source row is used even when enlarging: going from 2 rows to 4, target row
        // 0 would otherwise cover rows 0 to 0 and divide by zero.
        const int y1 = std::max(y0 + 1, (y + 1) * source.height() / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * source.width() / width;
            const int x1 = std::max(x0 + 1, (x + 1) * source.width() / width);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += source.row(sy)[4 * sx + c];
                }
            }
            const unsigned count = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                into.row(y)[4 * x + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
}

}  // namespace clipmoor
