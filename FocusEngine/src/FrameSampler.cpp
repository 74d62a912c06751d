/*
 * Turns a movie into a series of small luma grids spaced evenly in time. Frames come one by one
 * from a FrameSource; KeepRule decides from the timestamp which are wanted, and those are scaled
 * to the grid and reduced to one luma value per cell. The overload taking a path opens a
 * FrameReader on a pool thread and hands it to the same loop.
 */
#include "FocusEngine/FrameSampler.h"

#include <cmath>
#include <stdexcept>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/FrameReader.h"
#include "MediaIO/MediaProbe.h"

namespace clipmoor::FrameSampler {

// With intervalMs_ at 100, a frame kept at 199.5 gives floor(200.5 / 100) = 2, so the next wanted
// time is 300 and not 200.
void KeepRule::kept(double tMs) {
    // The slot of a frame up to 1 ms early is the later grid point, so the frame exactly on that
    // point is not kept a second time for it.
    nextWantedMs_ = (std::floor((tMs + 1.0) / intervalMs_) + 1.0) * intervalMs_;
}

VideoInfo info(const std::filesystem::path& movie, MediaOpenOptions options) {
    const MediaFacts facts = MediaProbe::facts(movie, std::move(options));
    if (!facts.hasVideo)
        throw ToolError(std::string(codes::badRequest), movie.filename().string() + " has no video track.");
    return VideoInfo{.width = static_cast<int>(facts.info.width),
                     .height = static_cast<int>(facts.info.height),
                     .durationMs = facts.info.durationSeconds * 1000.0,
                     .rotated = facts.rotated};
}

std::vector<LumaFrame> sample(FrameSource& source, int columns, double fps) {
    // Written as !(fps > 0) so that NaN is refused too.
    if (columns <= 0 || !(fps > 0) || !std::isfinite(fps))
        throw std::invalid_argument("sampling needs a positive grid width and rate");
    KeepRule rule(fps);
    std::vector<LumaFrame> frames;
    Bitmap grid;
    while (source.next()) {
        const double t = source.timeMs();
        if (!std::isfinite(t) || !rule.wants(t))
            continue;
        // The slot is used up before scaling, so a frame that then fails is not replaced by its
        // neighbour.
        rule.kept(t);
        const int rows = gridRows(source.width(), source.height(), columns);
        if (rows <= 0)
            continue;
        try {
            source.convert(grid, columns, rows);
        } catch (const ToolError& error) {
            // A picture the scaler cannot convert leaves a gap; the sampling goes on.
            if (error.code != codes::internal)
                throw;
            continue;
        }
        LumaFrame frame{.tMs = t, .columns = columns, .rows = rows, .values = {}};
        frame.values.resize(static_cast<std::size_t>(columns) * rows);
        float* out = frame.values.data();
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* pixel = grid.row(y);
            for (int x = 0; x < columns; ++x, pixel += 4)
                *out++ = luma(pixel[0], pixel[1], pixel[2]);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<LumaFrame> sample(BlockingPool& pool, const std::filesystem::path& movie, int columns, double fps,
                              MediaOpenOptions options) {
    // get() holds the caller until the work is done, which keeps the path captured by reference
    // alive.
    return pool
        .run([&movie, columns, fps, options = std::move(options)]() mutable {
            FrameReader reader(movie, std::move(options));
            return sample(reader, columns, fps);
        })
        .get();
}

}  // namespace clipmoor::FrameSampler
