// The movie export beside the ffmpeg command doing the same encoding, measured in the same run
// (wall-clock time; the anchor runs through Shell): 30 s of composed 1080p30 frames, dumped once to a
// raw BGRA file that both read, exported as linkedin_16x9 (H.264 High 4.0, 10 Mbit/s, x264 medium)
// vs ffmpeg -f rawvideo -pix_fmt bgra … -c:v libx264 -preset medium -b:v 10M -profile:v high -level 4.0,
// with the rate limits and the key frame every second that ours must keep (-maxrate/-bufsize 20M, -g 30),
// so both do the same encoding work. Ours also writes the silent AAC track and reads the movie back; the
// anchor writes video only.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "ExportKit/movie/MovieWriter.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

constexpr int frameWidth = 1920, frameHeight = 1080, frameRate = 30, seconds = 30;
constexpr std::int64_t totalFrames = std::int64_t{frameRate} * seconds;

const clipmoor::testing::TemporaryFolder& folder() {
    static clipmoor::testing::TemporaryFolder made("clipmoor-export-bench");
    return made;
}

// The composed frames, written once as the anchor's input.
const std::filesystem::path& rawFrames() {
    static const auto path = [] {
        const auto file = folder() / "frames.bgra";
        clipmoor::SyntheticFrames frames(frameWidth, frameHeight, frameRate, totalFrames);
        std::ofstream out(file, std::ios::binary);
        for (auto view = frames.next(); !view.empty(); view = frames.next())
            out.write(reinterpret_cast<const char*>(view.data), view.stride * view.height);
        return file;
    }();
    return path;
}

// Frames read back from the raw file, as a compositor would hand them over.
class RawFrames final : public clipmoor::ComposedFrameReader {
  public:
    explicit RawFrames(const std::filesystem::path& file)
        : in_(file, std::ios::binary), frame_(frameWidth, frameHeight) {}
    int width() const override { return frameWidth; }
    int height() const override { return frameHeight; }
    int fps() const override { return frameRate; }
    std::int64_t frameCount() const override { return totalFrames; }
    clipmoor::ImageView next() override {
        if (!in_.read(reinterpret_cast<char*>(frame_.data()), frame_.stride() * frame_.height()))
            return {};
        return frame_.view();
    }

  private:
    std::ifstream in_;
    clipmoor::Bitmap frame_;
};

void ExportLinkedIn1080p30_Ours(benchmark::State& state) {
    const auto& raw = rawFrames();
    const auto preset = clipmoor::ExportPreset::named("linkedin_16x9");
    for (auto _ : state) {
        RawFrames frames(raw);
        auto movie = clipmoor::MovieWriter::write(frames, preset, folder() / "ours.mp4");
        movie.commit();
        state.counters["MB"] = static_cast<double>(movie.info().fileBytes) / 1e6;
    }
}

void ExportLinkedIn1080p30_FFmpegAnchor(benchmark::State& state) {
    const auto& raw = rawFrames();
    const auto out = folder() / "anchor.mp4";
    for (auto _ : state) {
        clipmoor::testing::ffmpeg(
            {"-f",         "rawvideo", "-pix_fmt", "bgra",       "-s",        "1920x1080",
             "-r",         "30",       "-i",       raw.string(), "-c:v",      "libx264",
             "-preset",    "medium",   "-pix_fmt", "yuv420p",    "-b:v",      "10M",
             "-maxrate",   "20M",      "-bufsize", "20M",        "-g",        "30",
             "-profile:v", "high",     "-level",   "4.0",        out.string()},
            std::chrono::minutes(20));
        state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    }
}

}  // namespace

BENCHMARK(ExportLinkedIn1080p30_Ours)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(ExportLinkedIn1080p30_FFmpegAnchor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
