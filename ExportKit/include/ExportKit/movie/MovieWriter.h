#pragma once
// Encodes one render's composed frames into a movie for a resolved export preset: H.264 (High, the
// preset's level, its average bitrate, a key frame every second) or HEVC (Main, hvc1, 70 % of that
// bitrate) in MPEG-4 with the index first, or ProRes 422 HQ in QuickTime; with an AAC track (48 kHz
// stereo) of the mixed soundtrack, or of silence, when the preset carries audio.
//
// One thread does the work: after each frame it hands over the audio up to that frame's end, in blocks
// of at most 1024 frames, then reports progress. The first failure ends the loop.
//
// The movie is left under a temporary name beside the destination and read back: its frame count must
// be the composition's and its audio sample count ceil(duration × 48000), else "Export failed". The
// caller judges the PendingMovie and commits it, or drops it; a file already at the destination is
// only ever replaced by a complete movie that the caller accepted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ExportKit/presets/ExportPreset.h"
#include "MediaIO/ComposedFrames.h"
#include "MediaIO/MediaInfo.h"
#include "MediaIO/MovieEncoder.h"
#include "Soundtrack/AudioMixer.h"

namespace clipmoor {

// A written movie under its temporary name, with what reading it back found.
class PendingMovie {
  public:
    PendingMovie(PendingMovie&&) noexcept;
    PendingMovie& operator=(PendingMovie&&) noexcept;
    ~PendingMovie();  // uncommitted: the temporary file is removed

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& temporaryPath() const;
    const MediaInfo& info() const { return info_; }
    // Audio frames in the written track; 0 without one.
    std::int64_t audioSamples() const { return audioSamples_; }

    // Gives the movie the destination's name. Throws ToolError: "disk_full", or "internal".
    void commit();

  private:
    friend struct MovieWriterAccess;
    PendingMovie(std::unique_ptr<MovieEncoder> encoder, std::filesystem::path destination, MediaInfo info,
                 std::int64_t audioSamples);

    std::unique_ptr<MovieEncoder> encoder_;
    std::filesystem::path destination_;
    MediaInfo info_;
    std::int64_t audioSamples_ = 0;
};

namespace MovieWriter {

inline constexpr int audioRate = 48000;
inline constexpr std::int64_t audioBlockFrames = 1024;
inline constexpr double mixCeilingDb = -1.5;

// Called after each frame with the fraction done (0 to 1), on the writing thread.
using Progress = std::function<void(double)>;

struct Options {
    AudioMixer* mixer = nullptr;  // the soundtrack; none: silence
    Progress progress;
    // The x264/x265 speed preset; the quality settings are the preset's whatever this says.
    std::string speedPreset = "medium";
    // Tests put a failing sink in front of the file's own.
    MovieEncoder::SinkWrapper wrapSink;
    // The movie's permissions as PendingFile takes them.
    unsigned fileMode = 0666;
};

// The H.264 level for a preset level: 40, 41, 42, 50, 51 or 52 as given; 0 (the encoder's own choice)
// for any other value.
int profileLevel(std::int64_t level);
// The encoder's settings for a resolved preset at an output size.
MovieSettings settings(const ExportPreset& preset, int width, int height);
// Audio frames of a movie of `videoFrames` at `fps`: ceil(videoFrames / fps × 48000).
std::int64_t audioFrames(std::int64_t videoFrames, int fps);

// The mixer of an audio plan, every distinct file decoded once; none when the plan has no clips.
// Throws the decoder's "audio_unavailable" error for a file that cannot be read.
std::unique_ptr<AudioMixer> makeMixer(const AudioPlan& plan);

// Writes and reads back the movie. The preset must be resolved and not the GIF (the GIF writer has its
// own path). Throws ToolError: "disk_full" when the disk fills, "internal" with "Writer failed to
// start: …" or "Export failed: …" otherwise; nothing is left behind.
PendingMovie write(ComposedFrameReader& frames, const ExportPreset& preset,
                   const std::filesystem::path& destination, Options options = {});

}  // namespace MovieWriter

}  // namespace clipmoor
