// Each of our media paths beside the ffmpeg command doing the same work, measured in the same run
// (wall-clock time; the ffmpeg anchors run through Shell). Movies are made once per build tree, at
// first use.
//   encode:  300 1080p BGRA frames to H.264 (same x264 preset) vs ffmpeg -f rawvideo … -c:v libx264
//   live:    the same frames as a recorder's master (live, 4:4:4, ultrafast, crf 12, one thread) vs
//            ffmpeg -f rawvideo … -pix_fmt yuv444p -threads 1, fragmented as the recorder's
//   frames:  a 60-s 1080p H.264 file to BGRA vs ffmpeg … -f rawvideo -pix_fmt bgra
//   audio:   a 10-min mp3 to 48 kHz stereo float vs ffmpeg … -f f32le
//   grabs:   24 ascending grabs vs 24 runs of ffmpeg -ss … -frames:v 1
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <fstream>
#include <string>
#include <vector>

#include "MediaIO/AudioDecoder.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIO/FrameReader.h"
#include "MediaIO/MovieEncoder.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

// Pairs each media path with an ffmpeg run over the same input, so the two times can be read side
// by side. The encoders share ten generated frames, held in memory for our side and as a raw file
// for ffmpeg; the decoders and grabs share a movie and an mp3 made on first use. Every benchmark
// fetches its input before the timed loop, which keeps the making of it out of the result. Sizes,
// rates and encoder settings are written separately on the two sides, so a change to one needs the
// same change in its partner.
const char* const preset = "veryfast";
constexpr int width = 1920, height = 1080, distinctFrames = 10, encodedFrames = 300;

// Anchors and inputs run through the media fixtures' ffmpeg runner, with time for minutes of 1080p.
void runFFmpeg(const std::vector<std::string>& arguments) {
    clipmoor::testing::ffmpeg(arguments, std::chrono::minutes(20));
}

const clipmoor::testing::TemporaryFolder& folder() {
    static clipmoor::testing::TemporaryFolder made("clipmoor-media-bench");
    return made;
}

// Ten distinct 1080p BGRA frames, in memory and as a raw file for the anchor.
const std::vector<clipmoor::Bitmap>& frames() {
    // Runs once and leaves two results: the returned bitmaps and frames.bgra in the folder, which
    // the encoding anchors read. The file holds 10 frames of 1920 × 1080 × 4 = 8,294,400 bytes.
    static const std::vector<clipmoor::Bitmap> made = [] {
        const auto raw = folder() / "frames.bgra";
        runFFmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30", "-frames:v",
                   std::to_string(distinctFrames), "-f", "rawvideo", "-pix_fmt", "bgra", raw.string()});
        std::ifstream in(raw, std::ios::binary);
        std::vector<clipmoor::Bitmap> bitmaps;
        for (int i = 0; i < distinctFrames; ++i) {
            clipmoor::Bitmap bitmap(width, height);
            // Fills a whole picture with one read, which works only while the bitmap's rows have
            // no padding between them.
            in.read(reinterpret_cast<char*>(bitmap.data()), width * height * 4);
            bitmaps.push_back(std::move(bitmap));
        }
        return bitmaps;
    }();
    return made;
}

// A test pattern of 60 s at 30 fps, so 1800 frames. The static keeps the path, so madeOnce is
// asked only once per process.
const std::filesystem::path& minuteMovie() {
    static const auto path =
        clipmoor::testing::madeOnce("minute.mp4",
                                    {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=60", "-c:v", "libx264",
                                     "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                                    std::chrono::minutes(20));
    return path;
}

// The source is at 44.1 kHz, so decoding to 48 kHz includes resampling; 600 s come to about 600 ×
// 48,000 = 28,800,000 stereo frames.
const std::filesystem::path& tenMinuteMP3() {
    static const auto path = clipmoor::testing::madeOnce(
        "ten.mp3",
        {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=600", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k"},
        std::chrono::minutes(20));
    return path;
}

void EncodeH264_Ours(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    const auto& source = frames();
    for (auto _ : state) {
        // The encoder is built and finished inside the loop, so opening the file, flushing and
        // closing it are timed, as they are in an ffmpeg run.
        clipmoor::MovieEncoder encoder(folder() / "ours.mp4", {.codec = clipmoor::MovieCodec::h264,
                                                               .width = width,
                                                               .height = height,
                                                               .fps = 30,
                                                               .bitrate = 10'000'000,
                                                               .level = 42,
                                                               .speedPreset = preset,
                                                               .audio = false});
        // Goes through the ten pictures 30 times: frame 10 uses picture 0 again, and frame 299
        // uses picture 9.
        for (int i = 0; i < encodedFrames; ++i)
            encoder.addFrame(source[i % distinctFrames].view());
        encoder.finish();
    }
}

// The benchmark's distinct frames as ffmpeg's input, looped to the encoded count at `rate`.
std::vector<std::string> loopedFramesInput(const char* rate) {
    // ffmpeg's -stream_loop counts the repeats after the first pass: 300 / 10 - 1 = 29 repeats
    // make 30 passes, or 300 frames. This comes out exact only while encodedFrames is a multiple
    // of distinctFrames. The options must stand before -i to apply to the input.
    return {"-stream_loop", std::to_string(encodedFrames / distinctFrames - 1),
            "-f",           "rawvideo",
            "-pix_fmt",     "bgra",
            "-s",           "1920x1080",
            "-r",           rate,
            "-i",           (folder() / "frames.bgra").string()};
}

void EncodeH264_FFmpegAnchor(benchmark::State& state) {
    // Called for its side effect: the raw file named by loopedFramesInput has to exist before
    // ffmpeg starts.
    frames();
    for (auto _ : state) {
        std::vector<std::string> arguments = loopedFramesInput("30");
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", preset, "-b:v", "10M", "-pix_fmt",
                                           "yuv420p", (folder() / "anchor.mp4").string()});
        runFFmpeg(arguments);
    }
}

void EncodeLive444_Ours(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    const auto& source = frames();
    for (auto _ : state) {
        clipmoor::MovieEncoder encoder(folder() / "live.mov", {.codec = clipmoor::MovieCodec::h264,
                                                               .width = width,
                                                               .height = height,
                                                               .fps = 60,
                                                               .speedPreset = "ultrafast",
                                                               .crf = 12,
                                                               .fullChroma = true,
                                                               .audio = false,
                                                               .live = true});
        // Here each frame carries its own time, i / 60.0, in step with the 60 fps above: frame 30
        // is at 0.5 s and the last one, 299, at about 4.98 s.
        for (int i = 0; i < encodedFrames; ++i)
            encoder.addFrame(source[i % distinctFrames].view(), i / 60.0);
        encoder.finish();
    }
}

void EncodeLive444_FFmpegAnchor(benchmark::State& state) {
    frames();
    for (auto _ : state) {
        // The rate matches our side's 60 fps, so the 300 frames last 5 s here too.
        std::vector<std::string> arguments = loopedFramesInput("60");
        arguments.insert(arguments.end(),
                         {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-threads", "1",
                          "-pix_fmt", "yuv444p", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
                          (folder() / "live-anchor.mov").string()});
        runFFmpeg(arguments);
    }
}

void DecodeToBGRA_Ours(benchmark::State& state) {
    const auto& movie = minuteMovie();
    for (auto _ : state) {
        clipmoor::FrameReader reader(movie);
        clipmoor::Bitmap picture;
        std::int64_t count = 0;
        // next() moves to a frame and convert() turns that frame into BGRA. The same picture is
        // passed each time, so only the last frame remains after the loop.
        while (reader.next()) {
            reader.convert(picture);
            ++count;
        }
        // Marks the picture as used, so the compiler cannot treat the conversion's result as dead.
        benchmark::DoNotOptimize(picture.data());
        state.counters["frames"] = static_cast<double>(count);
    }
}

void DecodeToBGRA_FFmpegAnchor(benchmark::State& state) {
    const auto& movie = minuteMovie();
    for (auto _ : state) {
        // The format is named because ffmpeg cannot tell it from /dev/null. Frames are still
        // decoded and converted, but no disk writes are timed.
        runFFmpeg({"-i", movie.string(), "-f", "rawvideo", "-pix_fmt", "bgra", "/dev/null"});
    }
}

void DecodeMP3_Ours(benchmark::State& state) {
    const auto& mp3 = tenMinuteMP3();
    for (auto _ : state) {
        clipmoor::AudioDecoder decoder(mp3);
        std::vector<float> chunk;
        std::int64_t frames = 0;
        while (true) {
            // read() appends, so without this the chunk would keep growing and earlier samples
            // would be counted again.
            chunk.clear();
            if (!decoder.read(chunk))
                break;
            // Samples are interleaved left and right, so two floats make one frame.
            frames += static_cast<std::int64_t>(chunk.size() / 2);
        }
        state.counters["frames"] = static_cast<double>(frames);
    }
}

void DecodeMP3_FFmpegAnchor(benchmark::State& state) {
    const auto& mp3 = tenMinuteMP3();
    for (auto _ : state) {
        // Rate, channel count and sample format are those AudioDecoder delivers, so both sides
        // resample to the same output.
        runFFmpeg({"-i", mp3.string(), "-f", "f32le", "-ar", "48000", "-ac", "2", "/dev/null"});
    }
}

// At 2.5 s apart the last grab is at 23 × 2.5 = 57.5 s, still inside the 60 s movie.
constexpr int grabs = 24;

void Grab24_Ours(benchmark::State& state) {
    const auto& movie = minuteMovie();
    for (auto _ : state) {
        clipmoor::FrameGrabber grabber(movie);
        // One grabber serves all the grabs in ascending order, so the movie is opened once per
        // iteration. Times are in milliseconds here and in seconds for ffmpeg: for i = 3, 7500
        // against 7.5.
        for (int i = 0; i < grabs; ++i)
            benchmark::DoNotOptimize(grabber.grab(i * 2500.0, 2000, 0, 640).image.data());
    }
}

void Grab24_FFmpegAnchor(benchmark::State& state) {
    const auto& movie = minuteMovie();
    for (auto _ : state) {
        // Each grab is a process of its own that opens the movie and seeks again, and that cost is
        // part of the anchor. For this 16:9 movie scale=640:-2 gives 640 × 360.
        for (int i = 0; i < grabs; ++i) {
            runFFmpeg({"-ss", std::to_string(i * 2.5), "-i", movie.string(), "-frames:v", "1", "-vf",
                       "scale=640:-2:flags=area", "-f", "rawvideo", "-pix_fmt", "bgra", "/dev/null"});
        }
    }
}

}  // namespace

// Wall-clock time is what makes the pairs comparable, since ffmpeg's CPU time is spent in child
// processes.
BENCHMARK(EncodeH264_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(EncodeH264_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(EncodeLive444_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(EncodeLive444_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecodeToBGRA_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecodeToBGRA_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecodeMP3_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecodeMP3_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Grab24_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// A single iteration already starts ffmpeg 24 times.
BENCHMARK(Grab24_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
