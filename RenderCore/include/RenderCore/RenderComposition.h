#pragma once
// A render plan laid over the take's recording: the recording's raw stretches placed on the output
// timeline by the plan's segments (on a 1/60000 s grid, each segment ending exactly on its own output
// end), the frame of the recording shown at each output time, frame grabs, and the ordered stream of
// finished frames that exports encode. Every frame reaches the painter upright: the recording's
// stored orientation is turned once here, and every size (the plan's source size included) is the
// upright size.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "MediaIO/Bitmap.h"
#include "MediaIO/BitmapPool.h"
#include "MediaIO/MediaInfo.h"
#include "RenderCore/Compositor.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {

namespace RenderCore {
// The recording's size as shown (its display matrix applied), in pixels. Throws ToolError
// "not_found" "<file name> has no video track." and the media layer's errors.
Size videoSize(const std::filesystem::path& video);
}  // namespace RenderCore

// The preview's soundtrack as data for the editor's player: one input per placed clip, in clip order.
struct AudioMix {
    // A straight volume change over [fromMs, toMs) of the output timeline.
    struct Ramp {
        double fromMs = 0;
        double toMs = 0;
        float startVolume = 1;
        float endVolume = 1;

        bool operator==(const Ramp&) const = default;
    };
    struct Input {
        std::size_t clip = 0;  // index in the plan's audio clips
        std::filesystem::path file;
        double fileStartMs = 0;  // where the file starts playing
        double outStartMs = 0;   // at this output time
        double durationMs = 0;   // at normal speed
        std::vector<Ramp> ramps;

        bool operator==(const Input&) const = default;
    };
    std::vector<Input> inputs;

    bool operator==(const AudioMix&) const = default;
};

class RenderComposition {
  public:
    static constexpr std::int64_t ticksPerSecond = 60000;

    // One raw stretch placed on the output timeline, in ticks of 1/60000 s.
    struct Placement {
        std::int64_t rawStart = 0;
        std::int64_t rawEnd = 0;
        std::int64_t outStart = 0;
        std::int64_t outEnd = 0;

        bool operator==(const Placement&) const = default;
    };

    // Lays the plan over the recording. Throws ToolError "not_found" "<file name> has no video
    // track.", and the media layer's errors. With audio, the plan's clips become `audioMix`; a clip
    // whose file has no audio or no overlap is left out, and any failure there leaves no mix.
    // Frames are drawn by the frame renderer of the plan (its sprites painted once, here).
    static RenderComposition make(const RenderPlan& plan, const std::filesystem::path& video, bool withAudio);
    // The same with another painter (tests, measurements).
    static RenderComposition make(const RenderPlan& plan, const std::filesystem::path& video, bool withAudio,
                                  std::shared_ptr<const FramePainter> painter);
    // The same over a recording probed before: `recording` is what MediaProbe::facts said of `video`
    // (an editor lays plan after plan over the same recording).
    static RenderComposition make(const RenderPlan& plan, const std::filesystem::path& video,
                                  const MediaFacts& recording, bool withAudio,
                                  std::shared_ptr<const FramePainter> painter);

    // The placements of a plan's segments over a recording whose frames span [start, end) ms.
    static std::vector<Placement> layout(const EditTimeline& timeline, double recordingStartMs,
                                         double recordingEndMs);

    const RenderPlan& plan() const { return *plan_; }
    const std::vector<Placement>& placements() const { return placements_; }
    const std::optional<AudioMix>& audioMix() const { return audioMix_; }
    // Where the placed recording ends, in ticks.
    std::int64_t durationTicks() const { return placements_.empty() ? 0 : placements_.back().outEnd; }
    std::int64_t frameCount() const { return plan_->frameCount(); }
    int fps() const { return plan_->output.fps; }

    // The raw time shown at an output time (ms), none where no placement covers it.
    std::optional<double> rawMs(double outMs) const;
    // The output time (ms) at which frame n starts.
    double frameMs(std::int64_t n) const;

    // Finished frames at output times (ms), each of the frame containing its time, in the order
    // given; each fitted inside maxSize × maxSize keeping its shape (0: full size). An empty list
    // opens nothing. The first failure ends the call.
    std::vector<Bitmap> images(const std::vector<double>& atMs, int maxSize = 0,
                               std::stop_token stop = {}) const;
    Bitmap image(double atMs, std::stop_token stop = {}) const;

    const std::filesystem::path& video() const { return video_; }
    const std::shared_ptr<const FramePainter>& painter() const { return painter_; }
    Size sourceSize() const { return plan_->sourceSize; }

  private:
    std::shared_ptr<const RenderPlan> plan_;
    std::filesystem::path video_;
    std::shared_ptr<const FramePainter> painter_;
    std::vector<Placement> placements_;
    std::optional<AudioMix> audioMix_;
};

// The finished frames of a composition in order, for the movie and GIF writers: one thread reads the
// recording in order and hands each frame to a compositor whose workers draw ahead; frames come out in
// order, with a bounded number drawn but not yet taken.
class OrderedFrames {
  public:
    // `threads` 0: one per core. The recording is opened here (its errors are thrown here). The
    // frames start at `startFrame` (a player starting mid-way), the recording reached by a seek.
    // `pictures`: where the recording's frames and the finished ones get their pixels and give them
    // back, shared by the streams of one player so that a new stream draws into the old one's
    // pixels (none: a pool of the stream's own).
    explicit OrderedFrames(const RenderComposition& composition, int threads = 0, std::stop_token stop = {},
                           std::int64_t startFrame = 0, std::shared_ptr<BitmapPool> pictures = nullptr);
    ~OrderedFrames();
    OrderedFrames(const OrderedFrames&) = delete;
    OrderedFrames& operator=(const OrderedFrames&) = delete;

    // The next frame at the output size; an empty view after the last. The view stays valid until the
    // next call. Throws the first failure (decoding, drawing), and MediaCancelled once cancelled.
    ImageView next();
    // The same without a copy: the next frame is moved into `frame`, whose pixels (if any) go back
    // to the pictures to be drawn into again (the caller must hold no other view of them); false
    // after the last.
    bool next(Bitmap& frame);
    // Stops reading; queued frames finish as cancelled; next() then throws MediaCancelled.
    void cancel();

    std::int64_t frameCount() const { return frameCount_; }
    // How many frames may be drawn ahead of the one next() gives.
    int ahead() const { return ahead_; }

    struct State;

  private:
    std::int64_t frameCount_;
    int ahead_;
    std::unique_ptr<State> state_;
};

}  // namespace clipmoor
