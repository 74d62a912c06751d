// The composition over real recordings: which recording frame each output frame shows, streamed in
// order and grabbed, black where none is shown, turned recordings, cancelling and the preview's mix.
#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "CompositionSupport.h"
#include "DemoCore/errors/ToolError.h"
#include "MediaIO/MediaFile.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {
namespace {

using testing::CopyPainter;
using testing::fixture;
using testing::planOf;
using testing::readIndex;

// idx30.mp4: 160 × 96, 60 frames at 30 fps; frame n shows n in its blocks.
constexpr int width = 160;
constexpr int height = 96;

// Pulls frames until next() gives an empty view, which marks the end, and turns each into the
// number its blocks show. The number is read before the next pull, so no view is held across
// calls.
std::vector<int> streamedIndices(const RenderComposition& composition, int threads = 3) {
    OrderedFrames frames(composition, threads);
    std::vector<int> indices;
    for (ImageView frame = frames.next(); !frame.empty(); frame = frames.next())
        indices.push_back(readIndex(frame));
    return indices;
}

// Likeness of two pictures in decibels, from the mean squared difference over all four channel
// bytes of each pixel. A mean of 6.5, about 2.5 levels per byte, gives 10 · log10(65025 / 6.5) =
// 40 dB. Identical pictures have a mean of 0, which would divide by zero, so they count as 99.
double psnr(const ImageView& a, const ImageView& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    double sum = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width * 4; ++x) {
            const double d = double(a.row(y)[x]) - double(b.row(y)[x]);
            sum += d * d;
        }
    }
    const double mse = sum / (a.width * a.height * 4.0);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(RenderCompositionTests, StreamedAndGrabbedFramesShowTheRecordingFrameAtTheirRawTime) {
    struct Case {
        const char* name;
        // Each segment reads raw start, raw end, output start, output end in milliseconds; {0,
        // 2000, 0, 1000} plays two raw seconds in one, at rate 2.
        std::vector<EditTimeline::Segment> segments;
        std::vector<int> expected;  // recording frame of each output frame
    };
    std::vector<int> doubleSpeed, sameSpeed, cutAndSlow, backwards;
    for (int n = 0; n < 30; ++n)
        doubleSpeed.push_back(2 * n);
    for (int n = 0; n < 60; ++n)
        sameSpeed.push_back(n);
    // Raw 0-500 ms as is, then raw 1500-2000 ms at half speed (each frame twice).
    for (int n = 0; n < 15; ++n)
        cutAndSlow.push_back(n);
    // Raw 1500 ms is recording frame 45, and the integer division shows each frame twice: output
    // frames 15 and 16 give 45, the last one, 44, gives 59.
    for (int n = 0; n < 30; ++n)
        cutAndSlow.push_back(45 + n / 2);
    // The second second first, then the first: reading goes back once.
    for (int n = 0; n < 60; ++n)
        backwards.push_back((n + 30) % 60);
    // The rates, the cut and the jump back differ in how the recording is read: frames skipped,
    // repeated, or asked for again after later ones. In "back in time" output frame 29 shows
    // recording frame 59 and output frame 30 shows frame 0.
    const Case cases[] = {
        {"rate 2", {{0, 2000, 0, 1000}}, doubleSpeed},
        {"back in time", {{1000, 2000, 0, 1000}, {0, 1000, 1000, 2000}}, backwards},
        {"rate 1", {{0, 2000, 0, 2000}}, sameSpeed},
        {"cut and slow motion", {{0, 500, 0, 500}, {1500, 2000, 500, 1500}}, cutAndSlow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto painter = std::make_shared<CopyPainter>(width, height);
        const auto composition = RenderComposition::make(planOf(c.segments, width, height, 30, {160, 96}),
                                                         fixture("idx30.mp4"), false, painter);
        ASSERT_EQ(composition.frameCount(), static_cast<std::int64_t>(c.expected.size()));
        EXPECT_EQ(streamedIndices(composition), c.expected);

        // Grabs are asked for 10 ms into every seventh frame. A frame lasts 33.3 ms, so the time
        // still lies inside it, and the grab must show what the stream showed there, not the next
        // frame.
        std::vector<double> times;
        for (std::size_t n = 0; n < c.expected.size(); n += 7)
            times.push_back(composition.frameMs(static_cast<std::int64_t>(n)) + 10);
        const auto grabs = composition.images(times);
        ASSERT_EQ(grabs.size(), times.size());
        // Grab i was asked inside output frame 7 · i, so it is compared with that entry: grab 2
        // with output frame 14.
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(readIndex(grabs[i].view()), c.expected[7 * i]) << "grab " << i;
    }
}

// A player starting mid-way gets the frames from there on, the same ones a stream from the start
// shows at those places (gops.mp4 has a key frame every 10 frames, so the seek lands before them).
TEST(RenderCompositionTests, StreamsFromAStartFrameShowTheSameFramesAsFromTheStart) {
    struct Case {
        const char* name;
        std::vector<EditTimeline::Segment> segments;
        std::int64_t startFrame;
    };
    // Frame 37 lies between the key frames 30 and 40, so decoding has to start at 30 and drop
    // seven frames. Frame 21 is the seventh after the cut at frame 15 and shows recording frame 45
    // + 6 / 2 = 48. Frame 59 leaves one frame, and frame 80 of a 60-frame plan leaves none.
    const Case cases[] = {
        {"mid-way between key frames", {{0, 2000, 0, 2000}}, 37},
        {"after a cut, at half speed", {{0, 500, 0, 500}, {1500, 2000, 500, 1500}}, 21},
        {"the last frame", {{0, 2000, 0, 2000}}, 59},
        {"past the end", {{0, 2000, 0, 2000}}, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto composition =
            RenderComposition::make(planOf(c.segments, width, height, 30, {160, 96}), fixture("gops.mp4"),
                                    false, std::make_shared<CopyPainter>(width, height));
        // The full stream of the same composition is the reference, so this test checks only that
        // both agree; the test above checks the numbers themselves.
        const std::vector<int> all = streamedIndices(composition);
        OrderedFrames frames(composition, 2, {}, c.startFrame);
        std::vector<int> fromStart;
        for (ImageView frame = frames.next(); !frame.empty(); frame = frames.next())
            fromStart.push_back(readIndex(frame));
        // Limited to the length of the full stream: a start at 80 skips all 60 frames and expects
        // an empty result, where an unlimited offset would move the iterator past the end.
        const auto skip = std::min<std::size_t>(all.size(), static_cast<std::size_t>(c.startFrame));
        EXPECT_EQ(fromStart, std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end()));
    }
}

TEST(RenderCompositionTests, GrabsAskForTheFrameContainingEachTime) {
    const auto painter = std::make_shared<CopyPainter>(width, height);
    const auto composition = RenderComposition::make(
        planOf({{0, 2000, 0, 2000}}, width, height, 30, {160, 96}), fixture("idx30.mp4"), false, painter);
    EXPECT_TRUE(composition.images({}).empty());
    // An empty list of times gives an empty result without drawing anything.
    EXPECT_TRUE(painter->calls().empty());

    // At 30 fps 999 ms falls into frame 29, which runs from 966.7 to 1000 ms; rounding to the
    // nearest frame would give 30. The box of 80 halves the 160 × 96 picture to 80 × 48.
    const auto grabs = composition.images({0, 999}, 80);
    ASSERT_EQ(grabs.size(), 2u);
    EXPECT_EQ(readIndex(grabs[0].view()), 0);
    EXPECT_EQ(readIndex(grabs[1].view()), 29);
    // Fitted inside the box, shape kept.
    EXPECT_EQ(grabs[0].width(), 80);
    EXPECT_EQ(grabs[0].height(), 48);
    const auto calls = painter->calls();
    ASSERT_EQ(calls.size(), 2u);
    // The painter is given the start of the frame, not the time asked for: 966.7 ms instead of
    // 999. A grab is thereby drawn for the same moment as the streamed frame.
    EXPECT_EQ(calls[0].tMs, 0);
    EXPECT_NEAR(calls[1].tMs, 29 * 1000.0 / 30, 1e-9);
    // Without a box the grab keeps the full output size.
    EXPECT_EQ(composition.image(1500).width(), width);
}

TEST(RenderCompositionTests, WithoutARecordingFrameTheRendererGetsBlackOfTheSourceSize) {
    // edit.mp4's picture starts 500 ms into the movie; the second plan's only segment lies past the end.
    struct Case {
        const char* name;
        const char* movie;
        std::vector<EditTimeline::Segment> segments;
        Size sourceSize;
        double atMs;
    };
    // At 100 ms the first movie has no picture yet. The second plan asks for raw 5000 to 6000 ms
    // of a two-second movie, and its source size of 120 × 90 differs on purpose from the file's
    // 160 × 96, so a black frame sized after the file would be noticed.
    const Case cases[] = {
        {"before the first frame", "edit.mp4", {{0, 1500, 0, 1500}}, {160, 96}, 100},
        {"nothing placed", "idx30.mp4", {{5000, 6000, 0, 1000}}, {120, 90}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto painter = std::make_shared<CopyPainter>(width, height);
        const auto composition = RenderComposition::make(planOf(c.segments, width, height, 30, c.sourceSize),
                                                         fixture(c.movie), false, painter);
        OrderedFrames frames(composition, 2);
        // The stream's first frame and a grab are checked alike, since both paths have to fill in
        // the missing picture.
        const ImageView first = frames.next();
        const Bitmap grabbed = composition.image(c.atMs);
        for (const ImageView& view : {first, grabbed.view()}) {
            ASSERT_FALSE(view.empty());
            const auto* pixel = view.pixel(width / 2, height / 2);
            // Black must also be opaque: the three colour bytes are 0 while alpha is 255, unlike a
            // merely zeroed bitmap.
            EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 0);
            EXPECT_EQ(pixel[3], 255);
        }
        // The painter sees the plan's source size even when the recording has no frame to give.
        EXPECT_EQ(painter->calls().front().sourceSize,
                  std::make_pair(int(c.sourceSize.width), int(c.sourceSize.height)));
    }
}

TEST(RenderCompositionTests, ATurnedRecordingReachesTheRendererUpright) {
    // rot90.mp4 is idx30.mp4 stored landscape with a quarter-turn matrix; the control stores it upright.
    const auto turned = fixture("rot90.mp4");
    // FFmpeg applies the turn while decoding, so the control holds the same pictures already
    // upright and needs no matrix. The low crf of 12 keeps the loss of the second encoding small
    // enough for the comparison below.
    const auto upright =
        testing::madeOnce("upright90.mp4", {"-i", turned.string(), "-c:v", "libx264", "-preset", "veryfast",
                                            "-crf", "12", "-pix_fmt", "yuv420p"});
    // The size reported is that of the upright picture, 96 wide and 160 high, although the turned
    // file stores it landscape.
    EXPECT_EQ(RenderCore::videoSize(turned), (Size{96, 160}));
    EXPECT_EQ(RenderCore::videoSize(upright), (Size{96, 160}));

    const RenderPlan plan = planOf({{0, 2000, 0, 2000}}, 96, 160, 30, {96, 160});
    const auto painter = std::make_shared<CopyPainter>(96, 160);
    const auto a = RenderComposition::make(plan, turned, false, painter);
    const auto b = RenderComposition::make(plan, upright, false, painter);
    OrderedFrames streamA(a, 2);
    OrderedFrames streamB(b, 2);
    // Both streams are pulled for every n to stay in step, but only frames 5, 25 and 45 are
    // compared.
    for (int n = 0; n < 60; ++n) {
        const ImageView x = streamA.next();
        const ImageView y = streamB.next();
        if (n % 20 == 5) {
            // The control was encoded once more, so the pictures cannot be equal byte for byte; 40
            // dB allows for that loss, while a wrong turn or a neighbouring frame would differ far
            // more.
            EXPECT_GE(psnr(x, y), 40) << "streamed frame " << n;
            EXPECT_GE(psnr(a.image(a.frameMs(n)).view(), y), 40) << "grabbed frame " << n;
        }
    }
    // Both compositions share this painter, so the check covers the streamed and grabbed frames of
    // the turned file and of the control.
    for (const auto& call : painter->calls())
        ASSERT_EQ(call.sourceSize, std::make_pair(96, 160));
}

TEST(RenderCompositionTests, AMovieWithoutVideoIsRefused) {
    try {
        // The refusal comes from make itself, before any frame is asked for, and its hint names
        // the file without its folder.
        RenderComposition::make(planOf({{0, 1000, 0, 1000}}, width, height, 30, {160, 96}),
                                fixture("tone.m4a"), false, std::make_shared<CopyPainter>(width, height));
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "not_found");
        EXPECT_EQ(error.hint, "tone.m4a has no video track.");
    }
}

// Frame 2k may only finish after frame 2k + 1 has: the workers finish out of order, the stream does not.
class CrossingPainter : public CopyPainter {
  public:
    using CopyPainter::CopyPainter;
    // An even frame waits here until its odd successor is done, so it needs at least two workers:
    // a single one would stay in frame 0 and never reach frame 1. The lock ends with the if block,
    // so the drawing itself runs unlocked and the other workers can go on.
    void render(const ImageView& source, double tMs, Bitmap& out) const override {
        // Frame times are fractions such as 33.333 ms, so the frame number is rounded; cutting off
        // 0.9999 would turn frame 1 into frame 0.
        const int n = static_cast<int>(std::lround(tMs * 30 / 1000));
        if (n % 2 == 0) {
            std::unique_lock lock(gate_);
            finished_.wait(lock, [&] { return done_.count(n + 1) > 0 || n + 1 >= 60; });
        }
        CopyPainter::render(source, tMs, out);
        // Entered only after the drawing is finished, so order_ lists the frames as they were
        // completed, not as they were started.
        std::lock_guard lock(gate_);
        done_.insert(n);
        order_.push_back(n);
        // Several even frames can be waiting for different successors; waking just one might pick
        // a frame whose successor is still missing.
        finished_.notify_all();
    }
    std::vector<int> order() const {
        std::lock_guard lock(gate_);
        return order_;
    }

  private:
    // The members are mutable because render is const, and they are guarded by gate_ because
    // several workers call render at once.
    mutable std::mutex gate_;
    mutable std::condition_variable finished_;
    mutable std::set<int> done_;
    mutable std::vector<int> order_;
};

TEST(RenderCompositionTests, FramesDrawnOutOfOrderOnManyThreadsComeOutInOrder) {
    const auto painter = std::make_shared<CrossingPainter>(width, height);
    const auto composition = RenderComposition::make(
        planOf({{0, 2000, 0, 2000}}, width, height, 30, {160, 96}), fixture("idx30.mp4"), false, painter);
    std::vector<int> expected;
    for (int n = 0; n < 60; ++n)
        expected.push_back(n);
    // With four workers frame 1 can be drawn while frame 0 waits, so the stream has to hold frame
    // 1 back until frame 0 has been given out.
    EXPECT_EQ(streamedIndices(composition, 4), expected);
    const auto order = painter->order();
    ASSERT_EQ(order.size(), 60u);
    EXPECT_EQ(order[0] % 2, 1);  // an odd frame finished first: drawn out of order indeed
}

// Frames taken without a copy: the pixels handed back are drawn into again, and a frame the caller
// keeps is never drawn over, while the workers draw out of order.
TEST(RenderCompositionTests, FramesTakenWithoutACopyKeepTheirPixelsUntilHandedBack) {
    const auto painter = std::make_shared<CrossingPainter>(width, height);
    const auto composition = RenderComposition::make(
        planOf({{0, 2000, 0, 2000}}, width, height, 30, {160, 96}), fixture("idx30.mp4"), false, painter);
    OrderedFrames frames(composition, 4);
    std::vector<Bitmap> kept;
    std::vector<int> indices;
    Bitmap frame;
    // This form of next fills the caller's bitmap and returns false at the end. What the bitmap
    // still holds from the round before goes back to the stream for reuse.
    while (frames.next(frame)) {
        indices.push_back(readIndex(frame.view()));
        // Every third frame is moved out, so the following call receives a bitmap without those
        // pixels and the stream has to find others to draw into.
        if (indices.size() % 3 == 0)
            kept.push_back(std::move(frame));  // not handed back
    }
    ASSERT_EQ(indices.size(), 60u);
    for (int n = 0; n < 60; ++n)
        EXPECT_EQ(indices[static_cast<std::size_t>(n)], n);
    // Looked at after the stream has ended, when any later drawing into a kept bitmap would show.
    // Kept frame i was taken as number 3 · (i + 1), which is index 3 · i + 2: 2, 5, 8 and so on.
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(readIndex(kept[i].view()), static_cast<int>(3 * i + 2));
    EXPECT_FALSE(frames.next(frame));  // the end stays the end
}

// Holds every drawing until opened.
class GatedPainter : public CopyPainter {
  public:
    using CopyPainter::CopyPainter;
    // Reports its arrival, then waits for open(). The block releases the lock before drawing, so
    // after the opening several workers can draw side by side.
    void render(const ImageView& source, double tMs, Bitmap& out) const override {
        {
            std::unique_lock lock(gate_);
            ++entered_;
            // The test and the held workers wait on the same condition, so all are woken and each
            // checks its own; waking a single one could reach the wrong waiter.
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        }
        CopyPainter::render(source, tMs, out);
    }
    // Lets a test go on once that many drawings are known to be inside render, which replaces
    // guessing with a sleep.
    void waitUntilEntered(int count) const {
        std::unique_lock lock(gate_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    // Opens for good: open_ is never reset, so later drawings pass straight through. A drawing
    // that is held cannot return before this call.
    void open() const {
        std::lock_guard lock(gate_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    mutable std::mutex gate_;
    mutable std::condition_variable changed_;
    // Counts arrivals since the start and is not lowered when a drawing leaves.
    mutable int entered_ = 0;
    mutable bool open_ = false;
};

TEST(RenderCompositionTests, CancellingFinishesQueuedRequestsAsCancelledAndLaterOnesDraw) {
    const auto painter = std::make_shared<GatedPainter>(width, height);
    // One worker, so a single held drawing keeps all later requests in the queue.
    Compositor compositor(painter, width, height, {160, 96}, 1);
    auto drawing = compositor.start({nullptr, 0, {}});
    // Without this wait the first request might still be queued when the cancelling starts and
    // would be cancelled with the others.
    painter->waitUntilEntered(1);
    std::vector<std::future<Bitmap>> queued;
    for (int i = 1; i <= 3; ++i)
        queued.push_back(compositor.start({nullptr, i * 100.0, {}}));
    // Runs on its own thread so that the test can reach open() even if the call waits for the held
    // drawing.
    auto cancelling = std::async(std::launch::async, [&] { compositor.cancelAllPending(); });
    // The painter is still closed here, so these futures can only finish because cancelling
    // answers them without waiting for the drawing in progress.
    for (auto& future : queued)
        EXPECT_THROW(future.get(), MediaCancelled);
    painter->open();
    cancelling.get();
    EXPECT_EQ(drawing.get().width(), width);  // already drawing: finishes normally
    EXPECT_EQ(compositor.start({nullptr, 400, {}}).get().width(), width);
    const auto calls = painter->calls();
    // Two drawings in all, at 0 and 400 ms: the cancelled requests at 100, 200 and 300 ms never
    // reached the painter.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].tMs, 400);
}

TEST(RenderCompositionTests, ACancelledStreamFailsInsteadOfEndingEarly) {
    const auto painter = std::make_shared<GatedPainter>(width, height);
    const auto composition = RenderComposition::make(
        planOf({{0, 2000, 0, 2000}}, width, height, 30, {160, 96}), fixture("idx30.mp4"), false, painter);
    OrderedFrames frames(composition, 2);
    // Both workers are held inside a drawing, so the stream is cancelled in the middle of its
    // work.
    painter->waitUntilEntered(2);
    auto cancelling = std::async(std::launch::async, [&] { frames.cancel(); });
    painter->open();
    // Makes sure the cancel is complete before the first next(); otherwise that call might still
    // give a frame.
    cancelling.get();
    // An empty view would look like a normal end and leave a shortened movie unnoticed. The second
    // call shows that the failure stays.
    EXPECT_THROW(frames.next(), MediaCancelled);
    EXPECT_THROW(frames.next(), MediaCancelled);
}

TEST(RenderCompositionTests, AMisconfiguredCompositorFailsEachRequestAsInternal) {
    class WrongSize : public FramePainter {
        void render(const ImageView&, double, Bitmap& out) const override { out = Bitmap(10, 10); }
    };
    // Two misconfigurations: no painter at all, and one that replaces the bitmap it was given with
    // a 10 × 10 one. Both can be constructed; the error arrives through the future of each
    // request.
    const std::shared_ptr<const FramePainter> painters[] = {nullptr, std::make_shared<WrongSize>()};
    for (const auto& painter : painters) {
        Compositor compositor(painter, width, height, {160, 96}, 1);
        try {
            compositor.start({nullptr, 0, {}}).get();
            FAIL();
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "internal");
            EXPECT_EQ(error.hint, "Compositor misconfigured.");
        }
    }
    // A frame the renderer refuses (its private regions could not be hidden) is never handed on.
    class Refusing : public FramePainter {
        void render(const ImageView&, double, Bitmap&) const override { throw std::runtime_error("no blur"); }
    };
    Compositor refusing(std::make_shared<Refusing>(), width, height, {160, 96}, 1);
    try {
        // The painter's own exception and its text "no blur" do not come through; the caller gets
        // a ToolError naming the time of the frame.
        refusing.start({nullptr, 1500, {}}).get();
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "internal");
        EXPECT_EQ(error.hint, "The frame at 1500 ms could not be drawn.");
    }
    // A stream over a misconfigured compositor fails rather than giving frames.
    const auto composition = RenderComposition::make(
        planOf({{0, 1000, 0, 1000}}, width, height, 30, {160, 96}), fixture("idx30.mp4"), false, nullptr);
    // The composition itself is made without complaint even though it has no painter; the failure
    // shows at the first frame and repeats on the next call, so it cannot be taken for the end.
    OrderedFrames frames(composition, 1);
    EXPECT_THROW(frames.next(), ToolError);
    EXPECT_THROW(frames.next(), ToolError);
}

TEST(RenderCompositionTests, ThePreviewMixPlaysEachClipFromItsFileWithRampsAtMostUnity) {
    const auto tone = fixture("tone.m4a");  // 1 s
    const auto silentMovie = fixture("idx30.mp4");
    RenderPlan plan = planOf({{0, 2000, 0, 2000}}, width, height, 30, {160, 96});
    // Builds a clip from its file, its starting place within that file, its span in the output and
    // its level. The stated duration is 1000 ms for each file, even for the movie, which has no
    // sound.
    const auto clip = [](const std::filesystem::path& file, double trackStart, double outStart, double outEnd,
                         double levelDb) {
        AudioPlan::Clip c;
        c.source.url = file;
        c.source.durationMs = 1000;
        c.trackStartMs = trackStart;
        c.outStartMs = outStart;
        c.outEndMs = outEnd;
        c.levelDb = levelDb;
        return c;
    };
    const auto painter = std::make_shared<CopyPainter>(width, height);
    // No clips means no mix, even when a mix is asked for; further down, clips without the request
    // give none either.
    EXPECT_FALSE(RenderComposition::make(plan, silentMovie, true, painter).audioMix());

    // In order: a loud clip, a file without audio, a clip that runs out of file after 200 ms, and
    // one that starts at 2000 ms in a file of one second.
    plan.audio.clips = {clip(tone, 0, 0, 250, 6), clip(silentMovie, 0, 0, 500, 0),
                        clip(tone, 800, 1000, 1500, -6), clip(tone, 2000, 0, 500, 0)};
    EXPECT_FALSE(RenderComposition::make(plan, silentMovie, false, painter).audioMix());
    const auto mix = RenderComposition::make(plan, silentMovie, true, painter).audioMix();
    ASSERT_TRUE(mix);
    // The movie without audio and the clip starting past the file's end are left out.
    ASSERT_EQ(mix->inputs.size(), 2u);
    const auto& loud = mix->inputs[0];
    EXPECT_EQ(loud.clip, 0u);
    // +6 dB would be a factor of about 2, and is held at 1. The ramps are 100 ms long, the last
    // one cut to 50 ms where the clip ends at 250.
    EXPECT_EQ(loud.ramps, (std::vector<AudioMix::Ramp>{{0, 100, 1, 1}, {100, 200, 1, 1}, {200, 250, 1, 1}}));
    const auto& quiet = mix->inputs[1];
    // The number is the clip's place in the plan, not in the mix: the second input is clip 2
    // because clip 1 was left out.
    EXPECT_EQ(quiet.clip, 2u);
    EXPECT_EQ(quiet.fileStartMs, 800);
    EXPECT_EQ(quiet.outStartMs, 1000);
    EXPECT_NEAR(quiet.durationMs, 200, 30);  // what is left of the file
    // The ramps span the 500 ms the clip was given in the output, five of 100 ms each, although
    // the file has sound for only 200 of them.
    ASSERT_EQ(quiet.ramps.size(), 5u);
    // Volumes are linear factors: −6 dB is 10^(−0.3), about 0.501.
    EXPECT_NEAR(quiet.ramps[0].startVolume, std::pow(10, -6 / 20.0), 1e-6);
}

}  // namespace
}  // namespace clipmoor
