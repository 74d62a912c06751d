// The player on real media: a movie whose frame n shows n in its pixels, with a 1 kHz tone, played
// as a file and as a composition; the clock moved by hand, decoding on the player's real threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>

#include "AppModels/player/AudioOutput.h"
#include "AppModels/player/MediaPlayer.h"
#include "DemoCoreTesting/ManualClock.h"
#include "MediaIO/AudioDecoder.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/RenderComposition.h"
#include "WaitingQueue.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

constexpr int width = 160;
constexpr int height = 96;

// 3 s at 30 fps, a key frame every 10 frames, with 3 s of a 1 kHz tone.
const std::filesystem::path& toneMovie() {
    static const std::filesystem::path movie = testing::madeOnce(
        "player-tone.mp4", {"-f",       "lavfi",   "-i",       testing::indexSource(width, height, 30, 3),
                            "-f",       "lavfi",   "-i",       "sine=f=1000:r=48000:d=3",
                            "-c:v",     "libx264", "-preset",  "veryfast",
                            "-pix_fmt", "yuv420p", "-g",       "10",
                            "-bf",      "2",       "-c:a",     "aac",
                            "-b:a",     "128k",    "-shortest"});
    return movie;
}

// Shows the recording as it is, so the frame index can be read back.
class CopyPainter final : public FramePainter {
  public:
    void render(const ImageView& source, double, Bitmap& out) const override { out = Bitmap::copy(source); }
};

// Keeps the source the player gives so the test can pull samples like a device.
class PullingOutput final : public AudioOutput {
  public:
    explicit PullingOutput(const Clock& clock) : clock_(clock) {}
    void start(Source source) override {
        source_ = std::move(source);
        clock_.start(nullptr);
    }
    void stop() override { clock_.stop(); }
    double heardSeconds() const override { return clock_.heardSeconds(); }
    std::vector<float> pull(std::size_t frames) {
        std::vector<float> out(2 * frames);
        source_(out.data(), frames);
        return out;
    }

  private:
    NullAudioOutput clock_;
    Source source_;
};

struct PlayerBench {
    testing::ManualClock clock;
    testing::WaitingQueue main;
    PullingOutput audio{clock};
    MediaPlayer player{{main, clock, audio, 2}};

    int shownIndex() const { return player.frame() ? testing::readIndex(player.frame()->view()) : -1; }
    // Playing starts once the first frames from the playhead are decoded (at the end play does
    // nothing).
    void playAndWait() {
        player.play();
        ASSERT_TRUE(main.runUntil([&] { return player.status() != PlayerStatus::waiting; }));
    }
    void seekAndWait(double ms) {
        bool done = false;
        player.seek(ms, [&] { done = true; });
        ASSERT_TRUE(main.runUntil([&] { return done; }));
    }
};

std::shared_ptr<const PlayerItem> movieItem() {
    auto item = std::make_shared<PlayerItem>();
    item->movie = toneMovie();
    item->durationMs = 3000;
    return item;
}

// The movie at twice its speed: output ms t shows recording ms 2t.
std::shared_ptr<const PlayerItem> doubleSpeedItem() {
    RenderPlan plan;
    plan.output.width = width;
    plan.output.height = height;
    plan.output.fps = 30;
    plan.timeline.segments = {{0, 3000, 0, 1500}};
    plan.sourceSize = {width, height};
    auto item = std::make_shared<PlayerItem>();
    item->composition = std::make_shared<const RenderComposition>(
        RenderComposition::make(plan, toneMovie(), false, std::make_shared<CopyPainter>()));
    item->durationMs = plan.durationMs();
    return item;
}

TEST(MediaPlayer, SeeksShowTheFrameAtTheTimeAsked) {
    struct Case {
        double ms;
        int movieFrame;
        int doubleSpeedFrame;
    };
    // Frame n starts at n / 30 s; the composition's frame n shows recording frame 2n.
    const Case cases[] = {{0, 0, 0},      {500, 15, 30},  {1234, 37, 74},
                          {1499, 44, 88}, {2990, 89, 88}, {9000, 89, 88}};
    for (const auto& item : {movieItem(), doubleSpeedItem()}) {
        PlayerBench bench;
        bench.player.replaceItem(item);
        const bool movie = !item->composition;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(movie ? "movie " : "composition ") + std::to_string(c.ms));
            bench.seekAndWait(c.ms);
            EXPECT_EQ(bench.shownIndex(), movie ? c.movieFrame : c.doubleSpeedFrame);
            EXPECT_EQ(bench.player.currentTimeMs(), std::min(c.ms, item->durationMs));
        }
    }
}

// Frames no longer shown lend their pixels to later ones: a picture a view still holds must never be
// drawn over.
TEST(MediaPlayer, AFrameStillHeldKeepsItsPixelsWhileLaterOnesAreDrawn) {
    for (const auto& item : {movieItem(), doubleSpeedItem()}) {
        PlayerBench bench;
        bench.player.replaceItem(item);
        bench.seekAndWait(500);
        const std::shared_ptr<const Bitmap> held = bench.player.frame();
        ASSERT_NE(held, nullptr);
        const int shown = testing::readIndex(held->view());
        for (double ms : {0.0, 1000.0, 1500.0, 100.0, 1200.0, 700.0}) {
            bench.seekAndWait(ms);
            bench.playAndWait();
            bench.clock.advance(200ms);
            bench.player.pause();
        }
        EXPECT_EQ(testing::readIndex(held->view()), shown);
    }
}

TEST(MediaPlayer, ANewItemKeepsPlayingAndTheEndStops) {
    PlayerBench bench;
    bench.player.replaceItem(movieItem());
    bench.seekAndWait(0);
    bench.playAndWait();
    bench.clock.advance(400ms);
    EXPECT_NEAR(bench.player.currentTimeMs(), 396, 34);  // the last tick's time

    bench.player.replaceItem(doubleSpeedItem());
    EXPECT_EQ(bench.player.status(), PlayerStatus::waiting);
    EXPECT_NEAR(bench.player.currentTimeMs(), 400, 1);
    ASSERT_TRUE(bench.main.runUntil([&] { return bench.player.status() == PlayerStatus::playing; }));
    EXPECT_NEAR(bench.player.currentTimeMs(), 400, 1);
    bench.clock.advance(2s);
    EXPECT_EQ(bench.player.status(), PlayerStatus::paused);
    EXPECT_EQ(bench.player.currentTimeMs(), 1500);
    // Play at the end does nothing; after a seek it plays again.
    bench.player.play();
    EXPECT_EQ(bench.player.status(), PlayerStatus::paused);
    bench.seekAndWait(1000);
    bench.playAndWait();
    EXPECT_EQ(bench.player.status(), PlayerStatus::playing);
    bench.player.pause();
    EXPECT_EQ(bench.player.status(), PlayerStatus::paused);
}

TEST(MediaPlayer, WithoutAnItemPlayWaitsForOne) {
    PlayerBench bench;
    bench.player.play();
    EXPECT_EQ(bench.player.status(), PlayerStatus::waiting);
    bench.player.seek(500);  // nothing to seek in
    EXPECT_EQ(bench.player.currentTimeMs(), 0);
    bench.player.replaceItem(movieItem());
    EXPECT_EQ(bench.player.status(), PlayerStatus::waiting);
    EXPECT_TRUE(bench.main.runUntil([&] { return bench.player.status() == PlayerStatus::playing; }));
}

// Opening the recording and decoding from its key frame takes a while: a clock that ran on
// meanwhile would find the frames after the seek late and drop them.
TEST(MediaPlayer, ASeekWhilePlayingGoesOnFromTheTargetOnceItsFramesAreDecoded) {
    // FrameFeed's count of frames decoded before the clock starts.
    constexpr std::size_t primedFrames = 3;
    for (const auto& item : {movieItem(), doubleSpeedItem()}) {
        const bool movie = !item->composition;
        SCOPED_TRACE(movie ? "movie" : "composition");
        PlayerBench bench;
        bench.player.replaceItem(item);
        bench.seekAndWait(0);
        bench.playAndWait();
        bench.clock.advance(100ms);
        bool done = false;
        bench.player.seek(1000, [&] { done = true; });
        EXPECT_EQ(bench.player.status(), PlayerStatus::waiting);
        bench.clock.advance(300ms);  // the decoders are still at work
        EXPECT_EQ(bench.player.currentTimeMs(), 1000);
        ASSERT_TRUE(bench.main.runUntil([&] { return done; }));
        EXPECT_EQ(bench.shownIndex(), movie ? 30 : 60);
        ASSERT_TRUE(bench.main.runUntil([&] { return bench.player.status() == PlayerStatus::playing; }));
        EXPECT_EQ(bench.player.currentTimeMs(), 1000);
        // The frames queued before the clock started come on time.
        for (int frame = 1; frame < static_cast<int>(primedFrames); ++frame) {
            bench.clock.advance(std::chrono::milliseconds(34));
            EXPECT_EQ(bench.shownIndex(), movie ? 30 + frame : 60 + 2 * frame);
        }
        EXPECT_EQ(bench.player.droppedFrames(), 0);
    }
}

// A preview stopped right after it started drops the player's item while the item's first picture
// may be on its way to the main thread: that late notice finds no feed and must do nothing.
TEST(MediaPlayer, TheNoticeOfAFeedDroppedWithItsItemIsIgnored) {
    PlayerBench bench;
    bench.player.replaceItem(movieItem());
    int turns = 0;
    ASSERT_TRUE(bench.main.runUntil([&] { return turns++ == 1; }));  // the feed starts
    ASSERT_TRUE(bench.main.waitForPost());                           // its first picture is ready
    bench.player.replaceItem(nullptr);
    bench.main.runPosted();
    EXPECT_FALSE(bench.player.hasItem());
    EXPECT_EQ(bench.player.frame(), nullptr);
}

TEST(MediaPlayer, TheSoundStartsWhereThePlaybackStarts) {
    PlayerBench bench;
    bench.player.replaceItem(movieItem());
    bench.seekAndWait(1000);
    const std::vector<float> decoded = AudioDecoder::decode(toneMovie());
    ASSERT_GT(decoded.size(), 2u * 52800);
    // The mix is made on a thread of its own: until it is ready the device gets silence.
    std::vector<float> pulled;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        bench.playAndWait();
        pulled = bench.audio.pull(4800);
        bench.player.pause();
        if (std::any_of(pulled.begin(), pulled.end(), [](float s) { return s != 0; }))
            break;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(pulled.size(), 2u * 4800);
    for (std::size_t i = 0; i < pulled.size(); ++i)
        ASSERT_EQ(pulled[i], decoded[2 * 48000 + i]) << i;
}

// A device pulls within a few ms of play, often before the sound's thread has opened the file, and
// here faster than it decodes: no sound may be skipped (it comes a little late, after exact silence),
// and the clock must wait with it.
TEST(MediaPlayer, PullsThatOutrunTheDecoderSkipNoSoundAndTheClockWaits) {
    const auto sound = [](const std::vector<float>& samples) {
        std::vector<float> kept;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept),
                     [](float s) { return s != 0; });
        return kept;
    };
    const std::vector<float> decoded = sound(AudioDecoder::decode(toneMovie()));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PlayerBench bench;
        bench.player.replaceItem(movieItem());
        bench.playAndWait();
        std::vector<float> pulled;
        for (int attempt = 0; attempt < 4000 && sound(pulled).size() < 2u * 9600; ++attempt) {
            const std::vector<float> chunk = bench.audio.pull(480);
            pulled.insert(pulled.end(), chunk.begin(), chunk.end());
        }
        const std::vector<float> heard = sound(pulled);
        ASSERT_GE(heard.size(), 2u * 9600);
        for (std::size_t i = 0; i < 2 * 9600; ++i)
            ASSERT_EQ(heard[i], decoded[i]) << i;
        // The silence played while waiting does not move the clock; what follows does.
        const auto silentFrames = static_cast<std::int64_t>(pulled.size() - heard.size()) / 2;
        bench.clock.advance(std::chrono::milliseconds(silentFrames / 48));
        EXPECT_LT(bench.player.currentTimeMs(), 34);
        bench.clock.advance(300ms);
        EXPECT_NEAR(bench.player.currentTimeMs(), 300, 34);
    }
}

}  // namespace
}  // namespace clipmoor
