// Against a real X server: films the fixture app inside the test desktop session and judges the
// movies and pictures with ffprobe, ffmpeg, pngcheck and ImageMagick.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

extern char** environ;

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

using testing::eventually;

// Runs the fixture app as a child process for the length of a scope. The constructor returns only
// once the app's green swatch can be read from its window, so a test can film at once; the
// destructor kills and reaps the process.
class Fixture {
  public:
    explicit Fixture(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), CLIPMOOR_FIXTURE_APP);
        // The loop leaves out an inherited QT_QPA_PLATFORM, so that the child sees this value and
        // no second entry of the same name.
        std::vector<std::string> variables{"QT_QPA_PLATFORM=xcb"};
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("QT_QPA_PLATFORM=", 0) != 0)
                variables.emplace_back(*entry);
        // Both arrays point into the strings' own buffers and end in a null pointer, as
        // posix_spawn requires. The string vectors must not change from here until the spawn
        // returns.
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
            // The width is tested first, so that column 116 exists before it is read. The movie
            // and screenshot tests look for the same opaque green at the same window point.
            return frame.width > 116 && frame.pixel(116, 56) == 0xFF00C853;
        });
        if (!shown)
            throw std::runtime_error("the fixture never showed its swatch");
    }
    ~Fixture() { kill(); }
    std::int32_t pid() const { return pid_; }
    // May be called again after the app is gone: pid_ becomes -1, so the destructor does nothing
    // after a test's own kill. The guard matters, since a signal sent to pid -1 goes to every
    // process the user may signal. waitpid reaps the child, so no zombie stays behind.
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
    // Each call opens a new X connection, so the recorder does not share the one a test uses for
    // its own lookups.
    options.desktop = [] { return connectX11(); };
    return options;
}

// Throws with the tool's name when it is not installed, so the test fails with a readable reason
// instead of reading an empty optional.
std::string tool(const std::string& name) {
    auto found = Shell::find(name, {});
    if (!found)
        throw std::runtime_error(name + " is missing");
    return *found;
}

// Fields that ffprobe does not report keep their defaults, so an unreadable movie shows as zeros
// and a non-zero status.
struct MovieFacts {
    int status = -1;
    std::string codec;
    int width = 0;
    int height = 0;
    long frames = 0;
    double duration = 0;
};

// Counts frames by decoding the whole stream, not by trusting the header. The output is read as
// key=value lines, so their order does not matter.
MovieFacts probe(const std::filesystem::path& movie) {
    const auto result = Shell::run(
        tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                          "stream=codec_name,width,height,nb_read_frames", "-show_entries", "format=duration",
                          "-of", "default=noprint_wrappers=1", movie.string()});
    MovieFacts facts;
    facts.status = result.status;
    std::istringstream lines(result.stdout);
    // A duration of "N/A" is passed over, because std::stod would throw on it; the field then
    // stays 0.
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
    // One frame leaves ffmpeg as bare rows without padding, width × height × 3 bytes, which is the
    // layout expectGreenNear indexes. The scale filter widens the limited video range to full
    // range, so the values compare with screen colours.
    const auto result = Shell::runChecked(
        tool("ffmpeg"),
        {"-v", "error", "-ss", std::to_string(seconds), "-i", movie.string(), "-frames:v", "1", "-vf",
         "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24", "-f", "rawvideo", "-"});
    return result.stdout;
}

// Allows 8 levels per channel for the losses of encoding and colour conversion. The point is in
// movie pixels: (116, 56) in a picture 642 wide starts at byte (56 × 642 + 116) × 3 = 108204.
void expectGreenNear(const std::string& rgb, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    ASSERT_GE(rgb.size(), at + 3);
    // A plain char may be signed, and 0xC8 would then read as -56; the cast to uint8_t keeps it at
    // 200.
    const int r = static_cast<std::uint8_t>(rgb[at]), g = static_cast<std::uint8_t>(rgb[at + 1]),
              b = static_cast<std::uint8_t>(rgb[at + 2]);
    EXPECT_NEAR(r, 0x00, 8);
    EXPECT_NEAR(g, 0xC8, 8);
    EXPECT_NEAR(b, 0x53, 8);
}

// Films in real time, so the checks tie the summary to the movie instead of expecting an exact
// frame count: frames plus dropped ticks must match the duration at 30 fps within 2.
TEST(WindowRecorderX11, ThreeSecondTakeIsH264OfTheWindowWithEveryTickAFrameOrDropped) {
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
    // A busy machine may drop ticks, but at least half of them must have become frames.
    EXPECT_LE(*summary.droppedFrames, *summary.frames);

    const MovieFacts facts = probe(folder / "raw.mov");
    EXPECT_EQ(facts.status, 0);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.width, 642);  // odd sizes padded to even
    EXPECT_EQ(facts.height, 402);
    // A dropped tick writes no frame: the previous one is shown for longer.
    EXPECT_NEAR(facts.frames + *summary.droppedFrames, std::lround(facts.duration * 30), 2);
    EXPECT_NEAR(facts.duration, 3.0, 0.3);
    EXPECT_EQ(facts.frames, *summary.frames);
    expectGreenNear(rgbAt(folder / "raw.mov", 1.0), facts.width, 116, 56);
}

// The recorder runs in a forked child, so that SIGKILL ends it with neither stop() nor a
// destructor run. What the parent then probes is just what had reached the file by that moment.
TEST(WindowRecorderX11, KilledRecorderLeavesAPlayableMovie) {
    Fixture app({"--animate"});
    TemporaryFolder folder;
    const auto movie = folder / "raw.mov";
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not leave this block: returning would run the destructors of its copies of
    // the fixture and the folder, killing the app and clearing the folder under the parent. It
    // sleeps until killed, or ends through _exit, which skips them.
    if (child == 0) {
        try {
            WindowRecorder recorder(app.pid(), {}, desktopOptions());
            recorder.start(movie);
            // Sent only after start() has returned, so the parent's three seconds are counted from
            // a running take.
            [[maybe_unused]] const auto written = write(started[1], "s", 1);
            while (true)
                pause();
        } catch (...) {
        }
        _exit(1);
    }
    // With the parent's write end closed, a child that dies before writing makes the read return
    // 0; otherwise the parent would block for good.
    close(started[1]);
    char byte = 0;
    ASSERT_EQ(read(started[0], &byte, 1), 1) << "the recorder in the child did not start";
    close(started[0]);
    // Three seconds into the take.
    std::this_thread::sleep_for(3s);
    ::kill(child, SIGKILL);
    // Once the child is reaped nothing writes to the movie any more, so the probe sees its final
    // state.
    waitpid(child, nullptr, 0);
    const MovieFacts facts = probe(movie);
    EXPECT_EQ(facts.status, 0);
    EXPECT_EQ(facts.codec, "h264");
    // Fragments of at most a second were flushed as written (frames of ticks dropped on a busy
    // machine are not written at all, so the time counts, not the frames).
    EXPECT_GE(facts.frames, 2);
    // Three seconds filmed, less a last fragment of up to one second that was never written,
    // leaves two.
    EXPECT_GE(facts.duration, 2.0);
}

// The app is killed 1.5 seconds into the take. The recorder has to report the reason through the
// summary and still finish a movie that covers the time before the loss.
TEST(WindowRecorderX11, WindowClosedMidTakeIsAnErrorAndTheMoviePlays) {
    Fixture app;
    TemporaryFolder folder;
    WindowRecorder recorder(app.pid(), {}, desktopOptions());
    recorder.start(folder / "raw.mov");
    std::this_thread::sleep_for(1500ms);
    app.kill();
    // Gives the recorder time to find the window gone by itself; stop() is then asked about a take
    // that has already failed.
    std::this_thread::sleep_for(500ms);
    const RecordingSummary summary = recorder.stop();
    EXPECT_EQ(summary.error, "The window was closed during the take.");
    const MovieFacts facts = probe(folder / "raw.mov");
    EXPECT_EQ(facts.status, 0);
    EXPECT_GE(facts.frames, 2);
    EXPECT_GE(facts.duration, 1.5);
}

// Makes a real write fail by lowering the process's file size limit to 12 KiB, which the animated
// take soon exceeds.
TEST(WindowRecorderX11, FailedWriteEndsTheTakeWithAnError) {
    Fixture app({"--animate"});
    TemporaryFolder folder;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Crossing the limit raises SIGXFSZ, which ends the process by default. When ignored, the
    // write fails with EFBIG instead, whose text is the "File too large" expected below.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
    // again, and the restore below would fail.
    small.rlim_cur = 12 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    RecordingSummary summary;
    {
        // The recorder lives in its own scope, so it is destroyed while the small limit still
        // holds.
        WindowRecorder recorder(app.pid(), {}, desktopOptions());
        recorder.start(folder / "raw.mov");
        std::this_thread::sleep_for(2s);
        summary = recorder.stop();
    }
    // Limit and signal handling belong to the whole process, so they are put back before the first
    // ASSERT, which may return from the test early and would leave them to the tests that follow.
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
    // XResizeWindow only queues the request; XSync sends it and waits until the server has
    // processed it. The window manager may still act later, so the caller polls for the new size.
    XSync(display, False);
    XCloseDisplay(display);
}

// The movie's size is fixed by the window at the start, so a wider window has to be fitted into
// it. The test looks near the end of the movie, where the new shape is sure to have been filmed.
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
    // Also guards the indexing below, which has no bounds check of its own.
    ASSERT_EQ(rgb.size(), 640u * 400 * 3);
    // The point (320, 10) lies in the middle of the top bar, which covers rows 0 to 39. A green
    // value under 24 counts as black after lossy coding.
    const std::size_t bar = (10u * 640 + 320) * 3;
    EXPECT_LT(static_cast<std::uint8_t>(rgb[bar + 1]), 24);
    // The swatch follows the picture's scale and the bar: 116 × 0.8 gives column 92, and 56 × 0.8
    // gives 44, plus 40 rows of bar, row 84.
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
    // XTest takes screen coordinates, and -1 means the screen the pointer is on. Adding the
    // window's origin puts the pointer at (50, 30) inside the window, the value the last sample
    // must hold.
    XTestFakeMotionEvent(display, -1, static_cast<int>(window->window.frame.x) + 50,
                         static_cast<int>(window->window.frame.y) + 30, CurrentTime);
    XSync(display, False);
    // The capture needs a moment to sample the moved pointer before the take ends.
    std::this_thread::sleep_for(300ms);
    const RecordingSummary summary = recorder.stop();
    XCloseDisplay(display);
    ASSERT_TRUE(summary.pointer);
    ASSERT_FALSE(summary.pointer->empty());
    EXPECT_EQ(summary.pointer->back().point, (Point{50, 30}));
}

// The test's own process shows no window here, so start() must fail, and a later stop() must give
// an empty summary instead of throwing.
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

// A window of this process whose picture is a page of anti-aliased text, drawn by ImageMagick and
// painted by the X server itself (the window's background), so nothing repaints it between the take
// and the reference picture.
class TextPage {
  public:
    // The number of inks sets the number of text columns, so the list must not be empty: the page
    // width is divided by its size.
    struct Style {
        std::string name, background, font;
        std::vector<std::string> inks;  // one per column of text
    };
    static constexpr int width = 1280, height = 720;

    explicit TextPage(const Style& style) {
        std::vector<std::string> arguments{"-size",
                                           std::to_string(width) + "x" + std::to_string(height),
                                           "xc:" + style.background,
                                           "-font",
                                           style.font,
                                           "-pointsize",
                                           "13"};
        // Three inks give columns of 426 pixels and lines of up to 53 characters, four give 320
        // and 40, at 8 pixels allowed per character. The second of three columns starts at x = 8 +
        // 426 = 434.
        const int column = width / static_cast<int>(style.inks.size());
        for (std::size_t i = 0; i < style.inks.size(); ++i) {
            arguments.insert(arguments.end(), {"-fill", style.inks[i], "-annotate",
                                               "+" + std::to_string(8 + column * static_cast<int>(i)) + "+16",
                                               prose(static_cast<int>(i), column / 8)});
        }
        arguments.insert(arguments.end(), {"-depth", "8", "bgra:-"});
        pixels_ = Shell::runChecked(tool("convert"), arguments).stdout;
        // The upload and pixel() both rely on exactly 1280 × 720 × 4 = 3,686,400 bytes, and
        // neither checks the bounds.
        if (pixels_.size() != std::size_t{width} * height * 4)
            throw std::runtime_error("convert drew no page");

        display_ = XOpenDisplay(nullptr);
        if (!display_)
            throw std::runtime_error("no display");
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0, 0,
                                      WhitePixel(display_, screen));
        // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so an
        // int would not do here. The property ties the window to this process, which the test
        // looks up by getpid().
        const long pid = getpid();
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XStoreName(display_, window_, style.name.c_str());
        pixmap_ = XCreatePixmap(display_, window_, width, height, DefaultDepth(display_, screen));
        // The image only wraps the bytes of pixels_, with rows of width × 4 bytes; XPutImage then
        // copies them to the server's pixmap.
        XImage* image =
            XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                         0, pixels_.data(), width, height, 32, width * 4);
        XPutImage(display_, pixmap_, DefaultGC(display_, screen), image, 0, 0, 0, 0, width, height);
        // XDestroyImage frees the data pointer too, but this memory belongs to the string and is
        // still read by pixel().
        image->data = nullptr;  // the bytes are ours
        XDestroyImage(image);
        // Set before the window is mapped, so the server paints the page as soon as the window
        // appears. This class handles no events and could not redraw it.
        XSetWindowBackgroundPixmap(display_, window_, pixmap_);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    // The connection is closed last, because the two calls before it need it.
    ~TextPage() {
        XDestroyWindow(display_, window_);
        XFreePixmap(display_, pixmap_);
        XCloseDisplay(display_);
    }
    // A copy would destroy the same window and pixmap and close the same connection a second time.
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    unsigned long window() const { return window_; }
    // The page's pixel (B, G, R, A bytes) at x, y.
    std::uint32_t pixel(int x, int y) const {
        std::uint32_t value;
        // Copying avoids a misaligned read. On a little-endian machine the bytes B, G, R, A become
        // 0xAARRGGBB, and the forced alpha makes the value comparable with a grabbed frame's
        // pixel.
        std::memcpy(&value, pixels_.data() + (static_cast<std::size_t>(y) * width + x) * 4, 4);
        return value | 0xFF000000u;
    }

  private:
    // Lines of words, each under `characters` long, different for each column.
    static std::string prose(int seed, int characters) {
        static const char* const words[] = {"the",     "recording", "keeps",  "text",   "crisp",   "on",
                                            "a",       "white",     "page",   "while",  "every",   "export",
                                            "reads",   "it",        "back;",  "glyphs", "(small)", "edges",
                                            "colour,", "1920x1080", "frames", "60",     "fps:",    "QUICK"};
        std::string text;
        // A small generator seeded by the column number: each column gets its own text, and that
        // text is the same on every run. Unsigned arithmetic makes the overflow a well-defined
        // wrap.
        unsigned state = 2166136261u + static_cast<unsigned>(seed);
        for (int line = 0; line < 44; ++line) {
            std::string current;
            while (true) {
                state = state * 1103515245u + 12345u;
                // The high bits pick the word, since the low bits of such a generator repeat after
                // short cycles.
                const std::string word = words[(state >> 16) % std::size(words)];
                // The 1 stands for the joining space. With a limit of 40, a line of 35 characters
                // still takes a word of 4, while one of 5 ends the line and is discarded.
                if (static_cast<int>(current.size() + word.size()) + 1 > characters)
                    break;
                current += (current.empty() ? "" : " ") + word;
            }
            text += current + "\n";
        }
        return text;
    }

    std::string pixels_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Pixmap pixmap_ = 0;
};

// The PSNR of the movie's pictures from `seconds` on against a picture file, per ffmpeg's psnr filter
// over RGB: {average, worst frame}.
std::pair<double, double> psnr(const std::filesystem::path& movie, double seconds,
                               const std::filesystem::path& reference) {
    // The still is looped without end, so shortest=1 stops the comparison with the movie's one
    // second. The log level must stay at info, because the filter's result is logged there.
    const auto result = Shell::runChecked(
        tool("ffmpeg"), {"-nostdin", "-v", "info", "-ss", std::to_string(seconds), "-t", "1", "-i",
                         movie.string(), "-loop", "1", "-i", reference.string(), "-lavfi",
                         "[0:v]scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24[a];"
                         "[1:v]format=rgb24[b];[a][b]psnr=shortest=1",
                         "-f", "null", "-"});
    auto value = [&](const std::string& key) {
        // The last match is taken, because the totals come at the end of the log.
        const auto at = result.stderr.rfind(key);
        if (at == std::string::npos)
            throw std::runtime_error("no PSNR in ffmpeg's output: " + result.stderr);
        const std::string number = result.stderr.substr(at + key.size(), 12);
        // Identical pictures give "inf", which becomes 100 so that callers can compare it as a
        // number. Otherwise std::stod stops at the first character after the number.
        return number.rfind("inf", 0) == 0 ? 100.0 : std::stod(number);
    };
    return {value("average:"), value("min:")};
}

// The master keeps text crisp: a still page of text, filmed at 60 fps, decodes within 45 dB of the
// window's own pixels as ImageMagick's import reads them from the X server.
TEST(WindowRecorderX11, StillTextIsWithin45DecibelsOfTheWindow) {
    const TextPage::Style styles[] = {
        {"Document", "white", "DejaVu-Sans", {"black", "black", "#1a5fb4"}},
        {"Code", "#1e1e1e", "DejaVu-Sans-Mono", {"#9cdcfe", "#ce9178", "#6a9955", "#d4d4d4"}},
    };
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        TemporaryFolder folder;
        const TextPage page(style);
        auto desktop = connectX11();
        // Filming starts only when the window has the full page size and a sample pixel matches
        // the drawn page, so no frame shows a window still being set up.
        ASSERT_TRUE(eventually([&] {
            auto found = WindowCapture::find(*desktop, getpid());
            if (!found)
                return false;
            WindowPicture picture(*desktop, *found);
            const BGRAFrame frame = picture.grab();
            return frame.width == TextPage::width && frame.pixel(300, 200) == page.pixel(300, 200);
        }));
        WindowRecorder recorder(getpid(), {.fps = 60}, desktopOptions());
        recorder.start(folder / "raw.mov");
        std::this_thread::sleep_for(1500ms);
        const RecordingSummary summary = recorder.stop();
        ASSERT_FALSE(summary.error) << *summary.error;

        const auto reference = folder / "window.png";
        // Read after the take while the page still lives, so the window exists and shows what was
        // filmed.
        Shell::runChecked(tool("import"), {"-window", std::to_string(page.window()), reference.string()});
        const auto facts = Shell::runChecked(
            tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,color_space",
                              "-of", "default=noprint_wrappers=1", (folder / "raw.mov").string()});
        // The closing newline makes each match exact: "width=1280" alone would also be found in
        // 12800.
        for (const char* fact :
             {"codec_name=h264\n", "profile=High 4:4:4 Predictive\n", "pix_fmt=yuv444p\n", "width=1280\n",
              "height=720\n", "r_frame_rate=60/1\n", "color_space=bt709\n"}) {
            EXPECT_NE(facts.stdout.find(fact), std::string::npos) << fact << " not in\n" << facts.stdout;
        }
        // Compares the span from 0.2 to 1.2 seconds, which lies inside the take of about 1.5.
        const auto [average, worst] = psnr(folder / "raw.mov", 0.2, reference);
        RecordProperty(style.name + "_psnr_db", std::to_string(worst));
        std::printf("%s: PSNR average %.2f dB, worst frame %.2f dB\n", style.name.c_str(), average, worst);
        // The worst frame is judged, not the average, so a single blurred frame among sharp ones
        // fails the test.
        EXPECT_GE(worst, 45.0);
    }
}

TEST(WindowScreenshotX11, ScaledToTheWantedWidthNeverUp) {
    // `scale` maps the swatch's place in the window to its place in the picture.
    struct Case {
        std::string size;
        int width, height;
        double scale;
    };
    // Both ask for 800 pixels: a window of 1600 is halved, moving the swatch's point to (58, 28),
    // while one of 600 keeps its size and the point stays at (116, 56).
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
        // PNG is lossless and averaging within one flat colour leaves it unchanged, so the match
        // is exact. The length 3 is needed because the literal begins with a zero byte, which
        // would otherwise end the string.
        EXPECT_EQ(pixel.stdout, std::string("\x00\xC8\x53", 3));
    }
}

}  // namespace
}  // namespace clipmoor
