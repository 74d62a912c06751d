// The README GIF (540×960, 15 fps, 10 s) from the same raw BGRA frames, both passes, beside the
// ffmpeg command doing the same work (palettegen, then paletteuse), measured in the same run. The
// counters report every size: ours, ffmpeg's, and ffmpeg's after `gifsicle -O3`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoCore/process/Shell.h"
#include "MediaIO/GIFMovieWriter.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "MediaIOTesting/MediaTools.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using clipmoor::Shell;
namespace fs = std::filesystem;

// Times two ways of turning the same raw frames into a GIF and reports the resulting file sizes.
// The frames are rendered once into a file in a shared temporary folder; RawFrames feeds that file
// to our writer, while ffmpeg reads it directly. Both benchmarks ask for the file before their
// timed loop, so whichever runs first pays for the rendering outside its measurement. Both inputs
// take their size and rate from these constants, which must match the dumped bytes.
constexpr int gifWidth = 540, gifHeight = 960, gifFps = 15, gifFrames = 150;

const clipmoor::testing::TemporaryFolder& folder() {
    static clipmoor::testing::TemporaryFolder made("clipmoor-gif-bench");
    return made;
}

void run(const char* name, const std::vector<std::string>& arguments) {
    Shell::Options options;
    options.timeout = std::chrono::minutes(20);
    Shell::runChecked(clipmoor::testing::toolPath(name), arguments, options);
}

// The composed frames, rendered once and dumped as raw BGRA for both sides to read.
const fs::path& rawFrames() {
    // A static initialised by a lambda, so the dump is written on the first call only. It holds
    // 150 frames of 540 × 960 × 4 = 2,073,600 bytes each, with no header.
    static const fs::path path = [] {
        const fs::path file = folder() / "frames.bgra";
        clipmoor::SyntheticFrames frames(gifWidth, gifHeight, gifFps, gifFrames);
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (auto view = frames.next(); !view.empty(); view = frames.next()) {
            for (int y = 0; y < gifHeight; ++y) {
                // Written row by row, 540 × 4 = 2160 bytes at a time, so any padding in the view's
                // stride stays out of the file. A short or failed write aborts the run.
                if (::write(descriptor, view.row(y), static_cast<std::size_t>(gifWidth) * 4) != gifWidth * 4)
                    std::abort();
            }
        }
        ::close(descriptor);
        return file;
    }();
    return path;
}

// Reads the dumped frames back in order, as ffmpeg's rawvideo input does.
class RawFrames final : public clipmoor::ComposedFrameReader {
  public:
    RawFrames()
        : descriptor_(::open(rawFrames().c_str(), O_RDONLY | O_CLOEXEC)), frame_(gifWidth, gifHeight) {}
    ~RawFrames() override { ::close(descriptor_); }
    int width() const override { return gifWidth; }
    int height() const override { return gifHeight; }
    int fps() const override { return gifFps; }
    std::int64_t frameCount() const override { return gifFrames; }
    clipmoor::ImageView next() override {
        const auto bytes = static_cast<std::size_t>(gifWidth) * gifHeight * 4;
        // One read fills the whole picture, which relies on the bitmap's rows lying width × 4
        // bytes apart. At the end of the file read returns 0, and the empty view ends the
        // sequence. The view returned otherwise points into frame_, so the following call
        // overwrites it.
        if (::read(descriptor_, frame_.data(), bytes) != static_cast<ssize_t>(bytes))
            return {};
        return frame_.view();
    }

  private:
    int descriptor_;
    clipmoor::Bitmap frame_;
};

void ReadmeGIF_Ours(benchmark::State& state) {
    rawFrames();
    constexpr std::int64_t fps = 15;  // the README GIF's rate
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The writer gets a factory, not a reader: each call opens the dump anew at its first
        // frame, so the frames can be gone through more than once.
        auto pending = clipmoor::GIFMovieWriter::write([] { return std::make_unique<RawFrames>(); }, fps,
                                                       folder() / "ours.gif");
        pending->commit();
        bytes = static_cast<std::int64_t>(fs::file_size(folder() / "ours.gif"));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ReadmeGIF_FFmpegAnchor(benchmark::State& state) {
    rawFrames();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        clipmoor::testing::ffmpeg(
            {"-f", "rawvideo", "-pix_fmt", "bgra", "-s",
             std::to_string(gifWidth) + "x" + std::to_string(gifHeight), "-r", std::to_string(gifFps), "-i",
             rawFrames().string(), "-vf", "split[a][b];[a]palettegen=max_colors=255[p];[b][p]paletteuse",
             (folder() / "ffmpeg.gif").string()},
            std::chrono::minutes(20));
        bytes = static_cast<std::int64_t>(fs::file_size(folder() / "ffmpeg.gif"));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // Runs after the loop, so gifsicle's time is not part of ffmpeg's result.
    run("gifsicle", {"-O3", (folder() / "ffmpeg.gif").string(), "-o", (folder() / "ffmpeg-O3.gif").string()});
    state.counters["bytes_gifsicle_O3"] = static_cast<double>(fs::file_size(folder() / "ffmpeg-O3.gif"));
}

}  // namespace

// Real time is used because the anchor's work happens in a child process, which this process's CPU
// time would miss.
BENCHMARK(ReadmeGIF_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadmeGIF_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
