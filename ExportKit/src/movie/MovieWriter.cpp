/*
 * Encodes composed pictures and an optional soundtrack into a movie at a temporary path, then
 * probes that file to check it. write() tests the preset against the frame source, starts the
 * encoder, and follows each picture with the sound due by its end, cut into blocks by AudioFeed.
 * Frame and sample counts must match the plan before the encoder passes to a PendingMovie, on
 * which the caller then calls commit(). A full disk keeps its own error code throughout, while
 * other encoding failures become internal errors with a prefix.
 */
#include "ExportKit/movie/MovieWriter.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/audio/AudioFiles.h"
#include "MediaIO/MediaProbe.h"

namespace clipmoor {

struct MovieWriterAccess {
    static PendingMovie make(std::unique_ptr<MovieEncoder> encoder, std::filesystem::path destination,
                             MediaInfo info, std::int64_t audioSamples) {
        return PendingMovie(std::move(encoder), std::move(destination), std::move(info), audioSamples);
    }
};

PendingMovie::PendingMovie(std::unique_ptr<MovieEncoder> encoder, std::filesystem::path destination,
                           MediaInfo info, std::int64_t audioSamples)
    : encoder_(std::move(encoder)),
      destination_(std::move(destination)),
      info_(std::move(info)),
      audioSamples_(audioSamples) {}

// Moving leaves encoder_ null in the source, so temporaryPath() and commit() may be called only on
// the object that now holds the encoder.
PendingMovie::PendingMovie(PendingMovie&&) noexcept = default;
PendingMovie& PendingMovie::operator=(PendingMovie&&) noexcept = default;
PendingMovie::~PendingMovie() = default;

const std::filesystem::path& PendingMovie::temporaryPath() const {
    return encoder_->temporaryPath();
}

void PendingMovie::commit() {
    try {
        encoder_->commit();
    } catch (...) {
        ToolError error = ToolError::fromCurrentException();
        // Keeps its code so that callers can tell a full disk from other failures, which all
        // become internal.
        if (error.code == codes::diskFull)
            throw error;
        throw ToolError(std::string(codes::internal), "Export failed: " + error.hint);
    }
}

namespace MovieWriter {

namespace {

ToolError exportFailed(const std::string& why) {
    return ToolError(std::string(codes::internal), "Export failed: " + why);
}

// The current exception as the writer reports it: a full disk stays "disk_full", anything else
// becomes `prefix` with the error's text.
[[noreturn]] void rethrowAs(const std::string& prefix) {
    // Works only inside a catch block, since it reads the exception being handled.
    ToolError error = ToolError::fromCurrentException();
    if (error.code == codes::diskFull)
        throw error;
    // rfind with position 0 is a starts-with test. It lets errors made by exportFailed inside
    // write() pass, which would otherwise read "Export failed: Export failed: ...".
    if (error.code == codes::internal && error.hint.rfind(prefix, 0) == 0)
        throw error;
    throw ToolError(std::string(codes::internal), prefix + error.hint);
}

// The soundtrack in blocks: the mixer's samples, zeros where it has none (silence without a mixer).
class AudioFeed {
  public:
    // The mixer is borrowed and may be null; it has to outlive the feed.
    AudioFeed(std::int64_t totalFrames, AudioMixer* mixer) : total_(totalFrames), mixer_(mixer) {}

    // Hands the encoder every frame up to `until` (at most the total), in blocks of ≤ 1024 frames.
    void feed(MovieEncoder& encoder, std::int64_t until) {
        // written_ carries over between calls, so each call adds only what is still missing, and a
        // target already reached adds nothing.
        until = std::min(until, total_);
        while (written_ < until) {
            // From 0 to 1600 frames this makes one block of 1024 and one of 576.
            const std::int64_t n = std::min(audioBlockFrames, until - written_);
            // Two floats for each frame. Zeroing the block every time means a short read from the
            // mixer ends in silence, not in samples left from the previous block.
            block_.assign(static_cast<std::size_t>(2 * n), 0.0f);
            if (mixer_) {
                const std::vector<float> mixed = mixer_->read(n);
                // The smaller size bounds the copy, whether the mixer returns too few samples or
                // too many.
                std::copy_n(mixed.begin(), std::min(mixed.size(), block_.size()), block_.begin());
            }
            encoder.addAudio(block_.data(), static_cast<std::size_t>(n));
            written_ += n;
        }
    }

    std::int64_t written() const { return written_; }

  private:
    std::int64_t total_;
    AudioMixer* mixer_;
    std::int64_t written_ = 0;
    std::vector<float> block_;
};

}  // namespace

// Passes on the listed levels and maps all others to 0, so 42 stays 42 while 53 gives 0.
// settings() uses it for H.264 only.
int profileLevel(std::int64_t level) {
    switch (level) {
        case 40:
        case 41:
        case 42:
        case 50:
        case 51:
        case 52:
            return static_cast<int>(level);
        default:
            return 0;
    }
}

MovieSettings settings(const ExportPreset& preset, int width, int height) {
    MovieSettings s;
    s.width = width;
    s.height = height;
    s.fps = static_cast<int>(preset.fps);
    s.audio = preset.audio;
    switch (preset.codec) {
        case VideoCodec::h264:
            s.codec = MovieCodec::h264;
            s.bitrate = preset.bitrate;
            s.level = profileLevel(preset.level);
            break;
        case VideoCodec::hevc:
            s.codec = MovieCodec::hevc;
            // HEVC gets 70 percent of the preset's bitrate: 14000000 becomes 9800000. Multiplying
            // before dividing keeps the integer rounding below one unit.
            s.bitrate = preset.bitrate * 7 / 10;
            break;
        case VideoCodec::prores422HQ:
            s.codec = MovieCodec::prores422HQ;
            break;
        case VideoCodec::gif:
            // write() refuses GIF before it gets here, so this serves direct callers.
            throw std::invalid_argument("GIF exports are written by the GIF writer");
    }
    return s;
}

// Rounds up so that the sound covers the whole last picture. If audioRate is 48000, one picture at
// 7 fps needs (48000 + 6) / 7 = 6858 frames. Working from the running total keeps rounding from
// piling up: 7 pictures give 48000, not 7 times 6858.
std::int64_t audioFrames(std::int64_t videoFrames, int fps) {
    if (fps <= 0 || videoFrames <= 0)
        return 0;
    return (videoFrames * audioRate + fps - 1) / fps;
}

// Returns null when there are no clips, which AudioFeed turns into silence. A file that cannot be
// decoded throws, so no mixer is made with a clip missing.
std::unique_ptr<AudioMixer> makeMixer(const AudioPlan& plan) {
    if (plan.clips.empty())
        return nullptr;
    AudioSamples samples;
    for (const AudioPlan::Clip& clip : plan.clips) {
        const auto& url = clip.source.url;
        // Several clips may use one file; testing before decode() runs avoids decoding it again
        // for each.
        if (samples.count(url))
            continue;
        samples.emplace(url, std::make_shared<const std::vector<float>>(AudioFiles::decode(url)));
    }
    return std::make_unique<AudioMixer>(plan, std::move(samples), mixCeilingDb);
}

PendingMovie write(ComposedFrameReader& frames, const ExportPreset& preset,
                   const std::filesystem::path& destination, Options options) {
    // This and the fps check come before any folder or file is created.
    if (preset.codec == VideoCodec::gif)
        throw ToolError(std::string(codes::internal),
                        "Writer failed to start: GIF exports are written by the GIF "
                        "writer.");
    const int fps = frames.fps();
    if (fps != preset.fps) {
        throw ToolError(std::string(codes::internal), "Writer failed to start: the composition runs at " +
                                                          std::to_string(fps) + " fps, the preset at " +
                                                          std::to_string(preset.fps) + " fps.");
    }
    const std::int64_t frameCount = frames.frameCount();
    const std::int64_t totalAudio = preset.audio ? audioFrames(frameCount, fps) : 0;
    const double durationSeconds = static_cast<double>(frameCount) / fps;

    std::unique_ptr<MovieEncoder> encoder;
    try {
        // A bare file name has an empty parent path, so the current folder is used instead.
        std::filesystem::create_directories(destination.parent_path().empty() ? "."
                                                                              : destination.parent_path());
        MovieSettings movie = settings(preset, frames.width(), frames.height());
        movie.speedPreset = options.speedPreset;
        movie.fileMode = options.fileMode;
        // Created in its own try block so that failures up to here read "Writer failed to start"
        // instead of "Export failed".
        encoder = std::make_unique<MovieEncoder>(destination, std::move(movie), options.wrapSink);
    } catch (...) {
        rethrowAs("Writer failed to start: ");
    }

    try {
        AudioFeed audio(totalAudio, options.mixer);
        for (std::int64_t i = 0; i < frameCount; ++i) {
            const ImageView picture = frames.next();
            // An empty picture means the source ran out before its announced frameCount.
            if (picture.empty())
                throw exportFailed("the composition ended after " + std::to_string(i) + " of " +
                                   std::to_string(frameCount) + " frames.");
            encoder->addFrame(picture);
            // Sound is fed up to the end of picture i, keeping the two tracks in step. At 60 fps
            // with a 48000 rate, the target is 800 after the first picture and 1600 after the
            // second.
            if (preset.audio)
                audio.feed(*encoder, audioFrames(i + 1, fps));
            // Reports the start time of the picture just added, so it stays below 1: the last of
            // 120 frames at 60 fps gives 119 / 120, about 0.99.
            if (options.progress)
                options.progress(
                    std::min(1.0, static_cast<double>(i) / fps / std::max(0.001, durationSeconds)));
        }
        if (preset.audio)
            audio.feed(*encoder, totalAudio);
        // Has to come before the checks below, which read the encoder's final sample count and
        // probe the file it wrote.
        encoder->finishPending();
        if (preset.audio && (audio.written() != totalAudio || encoder->audioSamplesWritten() != totalAudio)) {
            throw exportFailed("the audio track holds " + std::to_string(encoder->audioSamplesWritten()) +
                               " of " + std::to_string(totalAudio) + " samples.");
        }

        // Read back what the file really holds.
        MediaInfo info = MediaProbe::probe(encoder->temporaryPath());
        if (info.frames != frameCount) {
            throw exportFailed("the movie holds " + std::to_string(info.frames) + " of " +
                               std::to_string(frameCount) + " frames.");
        }
        std::int64_t samples = 0;
        if (preset.audio) {
            // A missing audio track counts as 0 samples and so fails the comparison whenever sound
            // was planned.
            samples = MediaProbe::audioSampleCount(encoder->temporaryPath()).value_or(0);
            if (samples != totalAudio) {
                throw exportFailed("the audio track holds " + std::to_string(samples) + " of " +
                                   std::to_string(totalAudio) + " samples.");
            }
        } else if (info.audioCodec) {
            throw exportFailed("the movie has an audio track it should not have.");
        }
        // The encoder moves out only after every check has passed; on an earlier throw it is
        // destroyed here while the exception leaves.
        return MovieWriterAccess::make(std::move(encoder), destination, std::move(info), samples);
    } catch (...) {
        rethrowAs("Export failed: ");
    }
}

}  // namespace MovieWriter

}  // namespace clipmoor
