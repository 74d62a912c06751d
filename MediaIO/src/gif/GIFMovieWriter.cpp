/*
 * Turns a source of composed frames into a GIF in two passes, and reads the facts of a GIF file
 * back. The first pass samples frames for one shared palette; the second takes a new reader and
 * sends each frame through GIFWriter into a pending file, which the caller receives. The palette
 * must be complete before the writer exists, because the writer's constructor already puts it into
 * the header.
 */
#include "MediaIO/GIFMovieWriter.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <system_error>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/GIF.h"
#include "MediaIO/GIFFacts.h"
#include "MediaIO/GIFWriter.h"
#include "MediaIO/Stills.h"

namespace clipmoor::GIFMovieWriter {

namespace {

// Calls body(frame, index) for every frame of the reader, in order. A reader's own failure becomes
// a coded error; the body's errors pass unchanged.
template <class Body>
void readFrames(ComposedFrameReader& reader, Body&& body) {
    const std::int64_t count = reader.frameCount();
    for (std::int64_t index = 0; index < count; ++index) {
        ImageView frame;
        try {
            frame = reader.next();
        } catch (...) {
            ToolError error = ToolError::fromCurrentException();
            // A full disk keeps its own error, so the caller can tell it from the other failures,
            // which become "internal" with the hint as their reason.
            if (error.code == codes::diskFull)
                throw error;
            throw ToolError(std::string(codes::internal),
                            "Export failed: " + (error.hint.empty() ? std::string("unknown") : error.hint));
        }
        // An empty frame ends the pass early and without an error, even when frameCount promised
        // more.
        if (frame.empty())
            return;
        body(frame, index);
    }
}

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "×" + std::to_string(height);
}

}  // namespace

std::unique_ptr<PendingFile> write(const FrameSource& frames, std::int64_t fps,
                                   const std::filesystem::path& location, const Progress& progress,
                                   const SinkFactory& sinkFactory, unsigned mode) {
    GIF::Histogram histogram = GIF::emptyHistogram();
    {
        const std::unique_ptr<ComposedFrameReader> sampler = frames();
        std::int64_t sampled = 0;
        readFrames(*sampler, [&](const ImageView& frame, std::int64_t) {
            // Counts frames 0, 3, 6 and so on; frame 0 is among them, so even a one-frame source
            // gives the palette its colors.
            if (sampled++ % 3 == 0)
                GIF::accumulate(frame.data, frame.width, frame.height, frame.stride, histogram);
        });
    }
    const auto palette = GIF::palette(std::move(histogram), GIF::colorLimit);

    if (location.has_parent_path())
        std::filesystem::create_directories(location.parent_path());
    // A refusal names the file and its reason (a folder the user may not write, a full disk): the
    // agent is told what to change.
    auto pending = std::make_unique<PendingFile>(location, mode);
    const std::unique_ptr<ByteSink> sink =
        sinkFactory ? sinkFactory(pending->descriptor()) : makeDescriptorSink(pending->descriptor());

    // The writing pass: an error here drops the pending file, and with it everything written.
    const std::unique_ptr<ComposedFrameReader> reader = frames();
    const int width = reader->width();
    const int height = reader->height();
    // Progress runs on the reader's own rate, not on the fps of the GIF. The lower bounds here and
    // on the length keep both divisions away from zero.
    const double readerFps = std::max(1, reader->fps());
    const double length = std::max(0.001, static_cast<double>(reader->frameCount()) / readerFps);
    GIFWriter writer(*sink, width, height, fps, palette, 0);
    readFrames(*reader, [&](const ImageView& frame, std::int64_t index) {
        // The writer gets just a pointer and a stride and reads width × height pixels from them,
        // so a smaller frame would make it read past the end.
        if (frame.width != width || frame.height != height) {
            throw ToolError(std::string(codes::internal), "Frame is " + sizeText(frame.width, frame.height) +
                                                              ", expected " + sizeText(width, height) + ".");
        }
        writer.add(frame.data, frame.stride);
        // With 50 frames at 25 fps the length is 2 seconds, and the last frame reports 1.96 / 2 =
        // 0.98.
        if (progress)
            progress(std::min(1.0, (static_cast<double>(index) / readerFps) / length));
    });
    // The writer still holds the last changed frame; without this call that frame and the trailer
    // would be missing.
    writer.finish();
    return pending;
}

MediaInfo probe(const std::filesystem::path& file, std::int64_t fps) {
    const auto unreadable = [&] {
        return ToolError(std::string(codes::internal), file.filename().string() + " is not a readable GIF.");
    };
    MediaInfo info;
    // The rate is the caller's figure and is not measured from the delays.
    info.fps = static_cast<double>(fps);
    info.nominalFps = static_cast<double>(fps);
    info.videoCodec = "gif";
    if (const auto facts = Stills::gifFacts(file)) {
        if (facts->delays.empty() || facts->width <= 0 || facts->height <= 0)
            throw unreadable();
        info.width = facts->width;
        info.height = facts->height;
        // Counts the images stored in the file. GIFWriter merges unchanged frames into a longer
        // delay, so this can be less than the number of source frames.
        info.frames = static_cast<std::int64_t>(facts->delays.size());
        std::int64_t centiseconds = 0;
        // Delays are in centiseconds: 3, 3 and 4 add up to 0.1 seconds. A frame without a delay
        // adds nothing.
        for (const auto& delay : facts->delays)
            centiseconds += delay.value_or(0);
        info.durationSeconds = static_cast<double>(centiseconds) / 100;
        info.fileBytes = facts->bytes;
    } else {
        // Without GIF facts the file is read as a single still, and the duration keeps its
        // default.
        StillFacts still;
        try {
            still = Stills::facts(file);
        } catch (const ToolError&) {
            throw unreadable();
        }
        if (still.width <= 0 || still.height <= 0)
            throw unreadable();
        info.width = still.width;
        info.height = still.height;
        info.frames = 1;
        info.fileBytes = still.bytes;
    }
    info.videoBitrate =
        info.durationSeconds > 0 ? static_cast<double>(info.fileBytes) * 8 / info.durationSeconds : 0;
    return info;
}

}  // namespace clipmoor::GIFMovieWriter
