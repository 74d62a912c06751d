#pragma once
// Encodes premultiplied BGRA frames and stereo float audio into a movie:
//   H.264 (libx264, High profile at 4:2:0, or High 4:4:4 Predictive when `fullChroma`; the given
//   level, average bitrate with a VBV inside the level's limits) or HEVC (libx265, Main, tagged hvc1) in
//   MPEG-4 with the index first (faststart); ProRes 422 HQ (prores_ks, 10-bit 4:2:2, apch) in QuickTime.
// Pictures are converted with the limited-range BT.709 matrix and tagged BT.709. Frame n is shown
// at n / fps with every duration set; a key frame comes at least once a second. Audio is AAC-LC,
// 256 kbit/s unless set, 48 kHz stereo; its last block is cut to the exact sample count (the encoder's
// priming sits in the edit list), and the track never outlasts the picture.
//
// The finished movie is written as a pending sibling and takes its real name only in finish(); an
// encoder destroyed before that, or whose finish fails, leaves nothing under the real name.
// Live mode (recorders) takes explicit frame times and writes a fragmented QuickTime movie in place,
// so a process killed mid-way leaves a playable file of what was flushed. Its frame rate is variable:
// each frame is shown until the next one's time (a moment with no new picture costs nothing), the
// last until extendTo()'s time; the stream still declares the nominal rate (ffprobe's r_frame_rate).
//
// The two add calls may come from two threads (a video and an audio queue); they are serialised.
// An export (not live) converts each picture on the calling thread and hands it, and the audio, to a
// thread of its own that feeds the encoders and writes the movie in the order given, at most a few
// pictures behind; a failure there is thrown by the next call (at the latest by finishPending).
// Failures throw: a full disk as std::system_error(ENOSPC), FFmpeg failures as ToolError "internal".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "MediaIO/Bitmap.h"
#include "MediaIO/ByteSink.h"

namespace clipmoor {

enum class MovieCodec { h264, hevc, prores422HQ };

struct MovieSettings {
    MovieCodec codec = MovieCodec::h264;
    int width = 0;  // even sizes for H.264 and HEVC
    int height = 0;
    int fps = 30;
    std::int64_t bitrate = 0;  // average bits per second (H.264, HEVC)
    int level = 0;             // H.264 level × 10 (40, 41, 42, 50, 51, 52); 0 lets the encoder choose
    std::string speedPreset = "medium";  // x264/x265 speed preset
    int crf = 0;  // constant quality (H.264, HEVC) when no bitrate is set; 0: encoder's own
    // H.264 only: colour at every pixel (4:4:4) instead of one per 2x2 block, so coloured text and
    // one-pixel edges stay sharp. Few players outside FFmpeg take it: for movies this app reads back.
    bool fullChroma = false;
    bool audio = true;
    std::int64_t audioBitrate = 256000;
    bool quickAudio = false;  // AAC's fast coder: about twice as quick, a little less exact
    bool video = true;        // false: an audio-only file; the picture settings are not read
    bool live = false;
    // The finished file's permissions as PendingFile takes them (a live recording is always private).
    unsigned fileMode = 0666;
};

class MovieEncoder {
  public:
    // Tests put a failing sink in front of the file's own.
    using SinkWrapper = std::function<std::unique_ptr<ByteSink>(std::unique_ptr<ByteSink>)>;

    // Opens the encoders and writes the header. Throws std::invalid_argument for unusable settings.
    MovieEncoder(std::filesystem::path destination, MovieSettings settings, SinkWrapper wrap = {});
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // The next frame (its size must be the settings' size); shown at (frames so far) / fps.
    void addFrame(const ImageView& frame);
    // Live mode, before the first frame: encodes `frame` a few times and throws the result away, so
    // that the encoder's own buffers are in memory before a recorder's first ticks. A fresh encoder
    // makes them as it first needs them, and at 1080p that took over 100 ms of page faults on its first
    // two pictures, longer than a recorder's queue lasts. The first frame added after it is a key frame.
    void warmUp(const ImageView& frame);
    // Live mode: a frame shown from `seconds` on the movie's timeline (increasing).
    void addFrame(const ImageView& frame, double seconds);
    // Live mode: the last frame again, from `seconds` on, without converting its picture anew (a
    // recorder repeats an unchanged picture on every tick).
    void repeatFrame(double seconds);
    // Live mode: the last frame stays shown until `seconds`, so the movie lasts as long as the
    // recording even when its last moments brought no new picture. Call before finish().
    void extendTo(double seconds);
    // Interleaved stereo samples at 48 kHz, appended to the track.
    void addAudio(const float* interleaved, std::size_t frames);

    // Flushes the encoders, writes the index and gives the file its real name.
    void finish();

    // Like finish(), but the movie keeps its temporary name until commit(), so the caller can read it
    // back and judge it first; an encoder destroyed uncommitted removes it.
    void finishPending();
    // The movie under its temporary name (empty in live mode).
    const std::filesystem::path& temporaryPath() const;
    // Gives a movie finished with finishPending() its real name (atomic, flushed to disk).
    void commit();

    // Pictures encoded so far (an export's may lag those given until finishPending).
    std::int64_t framesWritten() const;
    // Audio frames (per channel) encoded into the track so far.
    std::int64_t audioSamplesWritten() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace clipmoor
