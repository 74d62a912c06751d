// Against a real X server: films the fixture app inside the test desktop session and judges the
// movies and pictures with ffprobe, ffmpeg, pngcheck and ImageMagick.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "Recorder/WindowRecorder.h"
#include "Recorder/WindowScreenshot.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"
#include "X11Desktop/WindowCapture.h"

// Xlib's macros clash with GoogleTest's names: Xlib comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

extern char** environ;

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

using testing::eventually;

class Fixture {
  public:
    explicit Fixture(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), CLIPMOOR_FIXTURE_APP);
        std::vector<std::string> variables{"QT_QPA_PLATFORM=xcb"};
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("QT_QPA_PLATFORM=", 0) != 0)
                variables.emplace_back(*entry);
        std::vector<char*> argv, envp;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("cannot start the fixture");
        auto desktop = connectX11();
        // Shown and painted: the swatch is on screen.
        const bool shown = eventually([&] {
            auto found = WindowCapture::find(*desktop, pid());
            if (!found)
                return false;
            WindowPicture picture(*desktop, *found);
            BGRAFrame frame = picture.grab();
            return frame.width > 116 && frame.pixel(116, 56) == 0xFF00C853;
        });
        if (!shown)
            throw std::runtime_error("the fixture never showed its swatch");
    }
    ~Fixture() { kill(); }
    std::int32_t pid() const { return pid_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};

WindowRecorder::Options desktopOptions() {
    WindowRecorder::Options options;
    options.desktop = [] { return connectX11(); };
    return options;
}

std::string tool(const std::string& name) {
    auto found = Shell::find(name, {});
    if (!found)
        throw std::runtime_error(name + " is missing");
    return *found;
}

struct MovieFacts {
    int status = -1;
    std::string codec;
    int width = 0;
    int height = 0;
    long frames = 0;
    double duration = 0;
};

MovieFacts probe(const std::filesystem::path& movie) {
    const auto result = Shell::run(
        tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                          "stream=codec_name,width,height,nb_read_frames", "-show_entries", "format=duration",
                          "-of", "default=noprint_wrappers=1", movie.string()});
    MovieFacts facts;
    facts.status = result.status;
    std::istringstream lines(result.stdout);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "codec_name")
            facts.codec = value;
        else if (key == "width")
            facts.width = std::stoi(value);
        else if (key == "height")
            facts.height = std::stoi(value);
        else if (key == "nb_read_frames")
            facts.frames = std::stol(value);
        else if (key == "duration" && value != "N/A")
            facts.duration = std::stod(value);
    }
    return facts;
}

// The decoded picture at `seconds`, as RGB bytes (BT.709 as the movie is tagged).
std::string rgbAt(const std::filesystem::path& movie, double seconds) {
    const auto result = Shell::runChecked(
        tool("ffmpeg"),
        {"-v", "error", "-ss", std::to_string(seconds), "-i", movie.string(), "-frames:v", "1", "-vf",
         "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24", "-f", "rawvideo", "-"});
    return result.stdout;
}

void expectGreenNear(const std::string& rgb, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    ASSERT_GE(rgb.size(), at + 3);
    const int r = static_cast<std::uint8_t>(rgb[at]), g = static_cast<std::uint8_t>(rgb[at + 1]),
              b = static_cast<std::uint8_t>(rgb[at + 2]);
    EXPECT_NEAR(r, 0x00, 8);
    EXPECT_NEAR(g, 0xC8, 8);
    EXPECT_NEAR(b, 0x53, 8);
}

TEST(WindowRecorderX11, ThreeSecondTakeIsH264OfTheWindowWithEveryFrame) {
    Fixture app({"--size", "641x401", "--animate"});
    TemporaryFolder folder;
    WindowRecorder recorder(app.pid(), {}, desktopOptions());
    const std::uint64_t t0 = recorder.start(folder / "raw.mov");
    EXPECT_TRUE(recorder.isRecording());
    std::this_thread::sleep_for(3s);
    const RecordingSummary summary = recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(summary.error) << *summary.error;
    ASSERT_TRUE(summary.frames && summary.lastFrameHostNs);
    EXPECT_GT(*summary.lastFrameHostNs, t0);
    ASSERT_TRUE(summary.droppedFrames);
    EXPECT_LE(*summary.droppedFrames, *summary.frames);

    const MovieFacts facts = probe(folder / "raw.mov");
    EXPECT_EQ(facts.status, 0);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.width, 642);  // odd sizes padded to even
    EXPECT_EQ(facts.height, 402);
    EXPECT_NEAR(facts.frames, std::lround(facts.duration * 30), 2);
    EXPECT_NEAR(facts.duration, 3.0, 0.3);
    EXPECT_EQ(facts.frames, *summary.frames);
    expectGreenNear(rgbAt(folder / "raw.mov", 1.0), facts.width, 116, 56);
}

TEST(WindowRecorderX11, KilledRecorderLeavesAPlayableMovie) {
    Fixture app({"--animate"});
    TemporaryFolder folder;
    const auto movie = folder / "raw.mov";
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            WindowRecorder recorder(app.pid(), {}, desktopOptions());
            recorder.start(movie);
            [[maybe_unused]] const auto written = write(started[1], "s", 1);
            while (true)
                pause();
        } catch (...) {
        }
        _exit(1);
    }
    close(started[1]);
    char byte = 0;
    ASSERT_EQ(read(started[0], &byte, 1), 1) << "the recorder in the child did not start";
    close(started[0]);
    // Three seconds into the take.
    std::this_thread::sleep_for(3s);
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const MovieFacts facts = probe(movie);
    EXPECT_EQ(facts.status, 0);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_GE(facts.frames, 2 * 30);
}

TEST(WindowRecorderX11, WindowClosedMidTakeIsAnErrorAndTheMoviePlays) {
    Fixture app;
    TemporaryFolder folder;
    WindowRecorder recorder(app.pid(), {}, desktopOptions());
    recorder.start(folder / "raw.mov");
    std::this_thread::sleep_for(1500ms);
    app.kill();
    std::this_thread::sleep_for(500ms);
    const RecordingSummary summary = recorder.stop();
    EXPECT_EQ(summary.error, "The window was closed during the take.");
    const MovieFacts facts = probe(folder / "raw.mov");
    EXPECT_EQ(facts.status, 0);
    EXPECT_GE(facts.frames, 30);
}

TEST(WindowRecorderX11, FailedWriteEndsTheTakeWithAnError) {
    Fixture app({"--animate"});
    TemporaryFolder folder;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 12 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    RecordingSummary summary;
    {
        WindowRecorder recorder(app.pid(), {}, desktopOptions());
        recorder.start(folder / "raw.mov");
        std::this_thread::sleep_for(2s);
        summary = recorder.stop();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    ASSERT_TRUE(summary.error);
    EXPECT_EQ(*summary.error, "Writing raw.mov failed: File too large");
}

// Resizes the window as the user would, through the window manager.
void resizeWindow(WindowId window, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XResizeWindow(display, static_cast<Window>(window), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XSync(display, False);
    XCloseDisplay(display);
}

TEST(WindowRecorderX11, ResizedWindowKeepsTheMovieSizeLetterboxed) {
    Fixture app({"--size", "640x400"});
    TemporaryFolder folder;
    auto desktop = connectX11();
    const auto window = WindowCapture::find(*desktop, app.pid());
    ASSERT_TRUE(window);
    WindowRecorder recorder(app.pid(), {}, desktopOptions());
    recorder.start(folder / "raw.mov");
    std::this_thread::sleep_for(1s);
    resizeWindow(window->window.id, 800, 400);
    EXPECT_TRUE(eventually([&] {
        auto now = WindowCapture::find(*desktop, app.pid());
        return now && now->window.frame.width == 800;
    }));
    // Time for the app to repaint at its new size, even on a busy machine.
    std::this_thread::sleep_for(3s);
    const RecordingSummary summary = recorder.stop();
    EXPECT_FALSE(summary.error);
    const MovieFacts facts = probe(folder / "raw.mov");
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 400);
    // 800 × 400 scaled by 0.8 into 640 × 320, with 40 px bars above and below.
    const std::string rgb = rgbAt(folder / "raw.mov", facts.duration - 0.2);
    ASSERT_EQ(rgb.size(), 640u * 400 * 3);
    const std::size_t bar = (10u * 640 + 320) * 3;
    EXPECT_LT(static_cast<std::uint8_t>(rgb[bar + 1]), 24);
    expectGreenNear(rgb, 640, static_cast<int>(116 * 0.8), 40 + static_cast<int>(56 * 0.8));
}

TEST(WindowRecorderX11, PointerSamplesAreRelativeToTheWindow) {
    Fixture app;
    TemporaryFolder folder;
    auto desktop = connectX11();
    const auto window = WindowCapture::find(*desktop, app.pid());
    ASSERT_TRUE(window);
    RecorderSettings settings;
    settings.trackPointer = true;
    WindowRecorder recorder(app.pid(), settings, desktopOptions());
    recorder.start(folder / "raw.mov");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, static_cast<int>(window->window.frame.x) + 50,
                         static_cast<int>(window->window.frame.y) + 30, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    const RecordingSummary summary = recorder.stop();
    XCloseDisplay(display);
    ASSERT_TRUE(summary.pointer);
    ASSERT_FALSE(summary.pointer->empty());
    EXPECT_EQ(summary.pointer->back().point, (Point{50, 30}));
}

TEST(WindowRecorderX11, NoWindowIsOffscreen) {
    TemporaryFolder folder;
    WindowRecorder recorder(getpid(), {}, desktopOptions());
    try {
        recorder.start(folder / "raw.mov");
        FAIL() << "started without a window";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "window_offscreen");
    }
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.stop(), RecordingSummary{});
}

TEST(WindowScreenshotX11, ScaledToTheWantedWidthNeverUp) {
    struct Case {
        std::string size;
        int width, height;
        double scale;
    };
    for (const Case& c : {Case{"1600x700", 800, 350, 0.5}, Case{"600x300", 600, 300, 1.0}}) {
        SCOPED_TRACE(c.size);
        Fixture app({"--size", c.size});
        TemporaryFolder folder;
        auto desktop = connectX11();
        const std::string png = WindowScreenshot::capture(*desktop, app.pid(), 800);
        const auto file = folder / "shot.png";
        std::ofstream(file, std::ios::binary) << png;
        EXPECT_EQ(Shell::run(tool("pngcheck"), {file.string()}).status, 0);
        const auto identified = Shell::runChecked(tool("identify"), {"-format", "%w %h", file.string()});
        EXPECT_EQ(identified.stdout, std::to_string(c.width) + " " + std::to_string(c.height));
        const auto pixel =
            Shell::runChecked(tool("convert"), {file.string(), "-crop",
                                                "1x1+" + std::to_string(static_cast<int>(116 * c.scale)) +
                                                    "+" + std::to_string(static_cast<int>(56 * c.scale)),
                                                "-depth", "8", "rgb:-"});
        ASSERT_EQ(pixel.stdout.size(), 3u);
        EXPECT_EQ(pixel.stdout, std::string("\x00\xC8\x53", 3));
    }
}

}  // namespace
}  // namespace clipmoor
