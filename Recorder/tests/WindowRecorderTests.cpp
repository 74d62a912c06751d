// The recorder against a desktop in memory and a clock moved by hand; movies judged by ffprobe.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "DemoCoreTesting/ManualClock.h"
#include "MediaIO/FrameReader.h"
#include "MediaIO/MediaProbe.h"
#include "MediaIO/Stills.h"
#include "PictureFit.h"
#include "Recorder/PointerTracker.h"
#include "Recorder/WindowRecorder.h"
#include "Recorder/WindowScreenshot.h"
#include "TestSupport/TemporaryFolder.h"
#include "X11Desktop/FakeDesktop.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::TemporaryFolder;

constexpr std::int32_t appPid = 4242;
constexpr std::uint64_t second = 1'000'000'000;
constexpr std::uint32_t green = 0xFF00C853;

// Time jumps to each near deadline asked for (a frame's or a pointer sample's), up to `limit`; longer
// waits (the start's time limit) and those past the limit last until woken.
void allowUntil(ManualClock& clock, std::uint64_t limit) {
    clock.passWaits(100ms, SystemTime(std::chrono::nanoseconds(limit)));
}

std::shared_ptr<ManualClock> steppingClock(std::uint64_t start, std::uint64_t limit) {
    auto clock = std::make_shared<ManualClock>(SystemTime(std::chrono::nanoseconds(start)));
    allowUntil(*clock, limit);
    return clock;
}

ProcessTree processes() {
    return ProcessTree([](std::int32_t) -> std::optional<std::int32_t> { return 1; });
}

FakeDesktop::Window appWindow(Rect frame) {
    FakeDesktop::Window w;
    w.facts.id = 7;
    w.facts.pid = appPid;
    w.facts.frame = frame;
    w.facts.viewable = true;
    w.facts.desktop = 0;
    w.colour = green;
    return w;
}

struct Desktop {
    FakeDesktop fake;
    Desktop(Rect frame = Rect(100, 100, 161, 91)) {
        fake.setCurrentDesktop(0);
        fake.setMonitors({Monitor{"M", Rect(0, 0, 1920, 1080), true}});
        fake.setWindows({appWindow(frame)});
    }
};

WindowRecorder::Options options(const Desktop& desktop, std::shared_ptr<const Clock> clock) {
    WindowRecorder::Options o;
    o.desktop = desktop.fake.connector();
    o.clock = std::move(clock);
    o.processes = processes();
    return o;
}

struct Probed {
    int width = 0, height = 0;
    long frames = 0;
    int status = -1;
};

Probed probe(const std::filesystem::path& movie) {
    const auto result =
        Shell::run(*Shell::find("ffprobe", {}), {"-v", "error", "-select_streams", "v:0", "-count_frames",
                                                 "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                                 "default=noprint_wrappers=1:nokey=1", movie.string()});
    Probed p;
    p.status = result.status;
    std::istringstream in(result.stdout);
    in >> p.width >> p.height >> p.frames;
    return p;
}

// A desktop connection that runs `beforeLook` each time a window's pixels are read or asked about
// through it: a read that fails, or a capture that stalls.
class HookedPictures final : public DesktopConnection {
  public:
    HookedPictures(std::unique_ptr<DesktopConnection> inner, std::function<void()> beforeLook)
        : inner_(std::move(inner)), beforeLook_(std::move(beforeLook)) {}
    std::vector<DesktopWindow> clientWindows() override { return inner_->clientWindows(); }
    std::vector<DesktopWindow> stackedWindows() override { return inner_->stackedWindows(); }
    std::uint64_t stackGeneration() override { return inner_->stackGeneration(); }
    std::optional<std::uint32_t> currentDesktop() override { return inner_->currentDesktop(); }
    std::optional<WindowId> activeWindow() override { return inner_->activeWindow(); }
    std::optional<Rect> workArea() override { return inner_->workArea(); }
    std::vector<Monitor> monitors() override { return inner_->monitors(); }
    std::optional<Point> pointer() override { return inner_->pointer(); }
    const BGRAFrame& windowPicture(WindowId window) override {
        beforeLook_();
        return inner_->windowPicture(window);
    }
    bool changedSincePicture(WindowId window) override {
        beforeLook_();
        return inner_->changedSincePicture(window);
    }
    void keepPicturesOf(const std::vector<WindowId>& windows) override { inner_->keepPicturesOf(windows); }

  private:
    std::unique_ptr<DesktopConnection> inner_;
    std::function<void()> beforeLook_;
};

// Waits (for real) for the capture thread to reach the clock's limit.
void settle(const ManualClock& clock, std::uint64_t limit) {
    for (int i = 0; i < 2000 && clock.stamp() < limit; ++i)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
}

// Lets the capture run tick by tick (30 fps) from `from` to `limit`, with a real pause at each, so that
// the encoder keeps up with a clock that would otherwise race through the take at once.
void stepTicks(ManualClock& clock, std::uint64_t from, std::uint64_t limit) {
    for (std::uint64_t tick = 1; from + tick * second / 30 <= limit; ++tick) {
        const std::uint64_t deadline = from + tick * second / 30;
        allowUntil(clock, deadline);
        for (int i = 0; i < 2000 && clock.stamp() < deadline; ++i)
            std::this_thread::sleep_for(1ms);
        // The grab stamps its picture when it reads the pixels; the next tick must not be allowed before
        // then, or another thread's wait moves the clock on and the picture reads as late. Room for a
        // loaded machine.
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(50ms);
}

TEST(WindowRecorder, OneFramePerTickFromTheFirstGrab) {
    Desktop desktop;
    TemporaryFolder folder;
    auto clock = steppingClock(5 * second, 5 * second);
    WindowRecorder recorder(appPid, {}, options(desktop, clock));
    EXPECT_EQ(recorder.start(folder / "raw.mov"), 5 * second);
    stepTicks(*clock, 5 * second, 6 * second);
    const RecordingSummary summary = recorder.stop();
    EXPECT_FALSE(summary.error);
    EXPECT_EQ(summary.droppedFrames, 0);
    EXPECT_EQ(summary.frames, 31);  // ticks 0 … 30 of one second at 30 fps
    EXPECT_EQ(summary.lastFrameHostNs, 6 * second);
    EXPECT_EQ(summary.scale, 1.0);
    EXPECT_FALSE(summary.pointer);
    const Probed movie = probe(folder / "raw.mov");
    EXPECT_EQ(movie.status, 0);
    EXPECT_EQ(movie.width, 162);  // padded to even
    EXPECT_EQ(movie.height, 92);
    EXPECT_EQ(movie.frames, 31);
    EXPECT_EQ(recorder.stop(), RecordingSummary{});  // a recorder serves one take
}

// The movie's frames as (ms on its timeline, the colour at its centre as 0xRRGGBB, rounded to the
// nearest of green and red).
std::vector<std::pair<double, std::uint32_t>> framesOf(const std::filesystem::path& movie) {
    std::vector<std::pair<double, std::uint32_t>> frames;
    FrameReader reader(movie);
    while (reader.next()) {
        const Bitmap picture = reader.bitmap();
        const std::uint8_t* centre = picture.row(picture.height() / 2) + 4 * (picture.width() / 2);
        frames.emplace_back(reader.timeMs(), centre[2] > centre[1] ? 0xFF0000u : 0x00C853u);
    }
    return frames;
}

// Ticks the capture was too late for write nothing, and a late picture is shown from the first tick
// after its grab ended: a change made while the capture stalled never shows before it happened (on its
// own tick the late picture would have, up to a frame period early).
TEST(WindowRecorder, DroppedTicksLeaveAGapAndALatePictureNeverShowsEarly) {
    Desktop desktop;
    TemporaryFolder folder;
    auto clock = steppingClock(second, second);
    const std::uint64_t stallFrom = second + 10 * second / 30;  // tick 10
    const std::uint64_t change = second + 540'000'000;
    const std::uint64_t stallTo = second + 550'000'000;  // the picture of tick 10 shows from tick 17
    bool stalled = false;
    auto o = options(desktop, clock);
    o.desktop = [&] {
        return std::make_unique<HookedPictures>(desktop.fake.connect(), [&] {
            if (stalled || clock->stamp() < stallFrom)
                return;
            stalled = true;
            clock->advance(std::chrono::nanoseconds(change - clock->stamp()));
            desktop.fake.updateWindow(7, [](FakeDesktop::Window& w) { w.colour = 0xFFFF0000; });
            clock->advance(std::chrono::nanoseconds(stallTo - change));
        });
    };
    WindowRecorder recorder(appPid, {}, o);
    recorder.start(folder / "raw.mov");
    stepTicks(*clock, second, 2 * second);
    const RecordingSummary summary = recorder.stop();
    ASSERT_FALSE(summary.error) << *summary.error;
    ASSERT_TRUE(summary.frames && summary.droppedFrames);
    EXPECT_GE(*summary.droppedFrames, 7);
    EXPECT_EQ(*summary.frames + *summary.droppedFrames, 31);

    const auto frames = framesOf(folder / "raw.mov");
    ASSERT_EQ(static_cast<std::int64_t>(frames.size()), *summary.frames);
    const double changeMs = 540, stallFromMs = 1000.0 / 3, stallToMs = 1700.0 / 3;
    bool red = false;
    for (const auto& [ms, colour] : frames) {
        SCOPED_TRACE(::testing::Message() << "frame at " << ms << " ms");
        EXPECT_FALSE(ms > stallFromMs + 0.1 && ms < stallToMs - 0.1) << "a frame inside the stall";
        EXPECT_NEAR(std::fmod(ms + 1, 100.0 / 3), 1, 0.02) << "a frame off the tick grid";
        EXPECT_EQ(colour, ms < changeMs ? 0x00C853u : 0xFF0000u);
        red = red || colour == 0xFF0000u;
    }
    EXPECT_TRUE(red);
    // The last picture lasts until the capture stopped, a second after the first.
    const MediaFacts facts = MediaProbe::facts(folder / "raw.mov");
    EXPECT_NEAR(facts.videoDurationSeconds, 1.0, 0.002);
}

TEST(WindowRecorder, TheTakeEndsWithAnErrorAndAPlayableMovie) {
    struct Case {
        const char* name;
        std::function<void(Desktop&)> during;
        MovieEncoder::SinkWrapper wrap;
        std::string error;
    };
    // A sink that refuses every write after the first 4 kB, as a full disk does.
    class FullDisk final : public ByteSink {
      public:
        explicit FullDisk(std::unique_ptr<ByteSink> inner) : inner_(std::move(inner)) {}
        int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
            if (offset + size > 4000)
                return -ENOSPC;
            return inner_->writeAt(offset, data, size);
        }
        int readAt(std::int64_t offset, std::uint8_t* data, int size) override {
            return inner_->readAt(offset, data, size);
        }
        int close() override { return inner_->close(); }

      private:
        std::unique_ptr<ByteSink> inner_;
    };
    const std::vector<Case> cases{
        {"closed", [](Desktop& d) { d.fake.setWindows({}); }, {}, "The window was closed during the take."},
        {"unmapped",
         [](Desktop& d) { d.fake.updateWindow(7, [](FakeDesktop::Window& w) { w.facts.viewable = false; }); },
         {},
         "The window was closed during the take."},
        {"disk full",
         [](Desktop& d) {
             // Changing pictures, so that fragments keep coming.
             for (std::uint32_t i = 0; i < 200; ++i) {
                 d.fake.updateWindow(
                     7, [i](FakeDesktop::Window& w) { w.colour = 0xFF000000u | (i * 0x9E3779u); });
                 std::this_thread::sleep_for(2ms);
             }
         },
         [](std::unique_ptr<ByteSink> inner) { return std::make_unique<FullDisk>(std::move(inner)); },
         "Writing raw.mov failed: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop(Rect(100, 100, 640, 360));
        TemporaryFolder folder;
        // Time stands after the first grab until the desktop has changed.
        auto clock = steppingClock(second, second);
        auto o = options(desktop, clock);
        o.wrapSink = c.wrap;
        WindowRecorder recorder(appPid, {}, o);
        recorder.start(folder / "raw.mov");
        allowUntil(*clock, 2 * second);
        c.during(desktop);
        allowUntil(*clock, 60 * second);
        settle(*clock, 60 * second);
        const RecordingSummary summary = recorder.stop();
        EXPECT_EQ(summary.error, c.error);
        if (!c.wrap) {
            EXPECT_EQ(probe(folder / "raw.mov").status, 0);
        }
    }
}

TEST(WindowRecorder, NoWindowFailsTheStartWithoutAFile) {
    Desktop desktop;
    desktop.fake.updateWindow(7, [](FakeDesktop::Window& w) { w.facts.hidden = true; });
    TemporaryFolder folder;
    WindowRecorder recorder(appPid, {}, options(desktop, steppingClock(second, 2 * second)));
    try {
        recorder.start(folder / "raw.mov");
        FAIL() << "started";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "window_offscreen");
        EXPECT_EQ(error.hint,
                  "The app's window is not on screen (minimised, hidden or on another workspace?).");
    }
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(std::filesystem::exists(folder / "raw.mov"));
}

bool processHolds(const std::filesystem::path& file) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file)
            return true;
    }
    return false;
}

TEST(WindowRecorder, AStartFailingAfterTheCaptureBeganStopsItAndClosesTheFile) {
    Desktop desktop;
    TemporaryFolder folder;
    auto o = options(desktop, steppingClock(second, 2 * second));
    // The window goes just as filming begins.
    o.desktop = [&desktop] {
        return std::make_unique<HookedPictures>(desktop.fake.connect(), [] {
            throw DesktopError(DesktopError::Kind::windowGone, "The window is gone.");
        });
    };
    WindowRecorder recorder(appPid, {}, o);
    EXPECT_THROW(recorder.start(folder / "raw.mov"), DesktopError);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(std::filesystem::exists(folder / "raw.mov"));
    EXPECT_FALSE(processHolds(folder / "raw.mov"));
    EXPECT_EQ(recorder.stop(), RecordingSummary{});
}

TEST(WindowRecorder, PointerSamplesAreWindowRelative) {
    Desktop desktop;
    desktop.fake.setPointer(Point{150, 120});
    TemporaryFolder folder;
    auto clock = steppingClock(second, 2 * second);
    RecorderSettings settings;
    settings.trackPointer = true;
    WindowRecorder recorder(appPid, settings, options(desktop, clock));
    recorder.start(folder / "raw.mov");
    settle(*clock, 2 * second);
    desktop.fake.setPointer(Point{160.25, 130});
    const RecordingSummary summary = recorder.stop();
    ASSERT_TRUE(summary.pointer);
    ASSERT_EQ(summary.pointer->size(), 2u);
    EXPECT_EQ(summary.pointer->front().point, (Point{50, 20}));
    EXPECT_EQ(summary.pointer->back().point, (Point{60.25, 30}));
}

TEST(PointerTracker, KeepsOnlyMovesOfHalfAPoint) {
    std::vector<std::optional<Point>> readings{Point{10, 10}, Point{10.4, 10.4}, Point{10.5, 10},
                                               std::nullopt,  Point{10.9, 10.3}, Point{11.0, 10}};
    std::size_t next = 0;
    PointerTracker tracker(
        Point{10, 10}, [&] { return next < readings.size() ? readings[next++] : std::nullopt; },
        steppingClock(0, 0));
    for (std::uint64_t t = 1; t <= readings.size(); ++t)
        tracker.sample(t);
    const std::vector<HostPointerSample> expected{{1, {0, 0}}, {3, {0.5, 0}}, {6, {1.0, 0}}};
    EXPECT_EQ(tracker.stop(), expected);
}

TEST(PictureFit, AveragesAreasAndLetterboxes) {
    BGRAFrame source = BGRAFrame::black(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            source.row(y)[4 * x + 1] = x % 2 ? 200 : 100;  // green columns 100, 200, 100, 200
    BGRAFrame half;
    areaAverage(source, half, 2, 1);
    EXPECT_EQ(half.pixel(0, 0), 0xFF009600u);
    EXPECT_EQ(half.pixel(1, 0), 0xFF009600u);

    BGRAFrame boxed;
    fitInto(source, boxed, 8, 8);  // 2:1 into a square: scaled ×2, bars above and below
    EXPECT_EQ(boxed.width, 8);
    EXPECT_EQ(boxed.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(boxed.pixel(0, 2), 0xFF006400u);
    EXPECT_EQ(boxed.pixel(2, 5), 0xFF00C800u);
    EXPECT_EQ(boxed.pixel(0, 7), 0xFF000000u);

    BGRAFrame padded;
    fitInto(source, padded, 4, 3);  // only padding: copied as it stands
    EXPECT_EQ(padded.pixel(1, 1), 0xFF00C800u);
    EXPECT_EQ(padded.pixel(1, 2), 0xFF000000u);
}

TEST(WindowScreenshot, ScalesDownNeverUp) {
    for (const auto& [windowWidth, wanted, expectedWidth, expectedHeight] :
         std::vector<std::tuple<double, int, int, int>>{{1600, 800, 800, 175}, {600, 800, 600, 350}}) {
        Desktop desktop(Rect(0, 0, windowWidth, 350));
        auto connection = desktop.fake.connect();
        TemporaryFolder folder;
        const std::string png = WindowScreenshot::capture(*connection, appPid, wanted, processes());
        const auto file = folder / "shot.png";
        std::ofstream(file, std::ios::binary) << png;
        const Bitmap decoded = Stills::decode(file);
        EXPECT_EQ(decoded.width(), expectedWidth);
        EXPECT_EQ(decoded.height(), expectedHeight);
    }
    FakeDesktop empty;
    auto connection = empty.connect();
    try {
        WindowScreenshot::capture(*connection, appPid, 800, processes());
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "window_offscreen");
        EXPECT_EQ(error.hint, "The app's window is not on screen.");
    }
}

}  // namespace
}  // namespace clipmoor
