// The CPU a take costs: the recorder filming the fixture animating at 1920x1080 for 20 s at 60 fps,
// beside ffmpeg's x11grab of the same rectangle into libx264 with the same preset, crf, chroma (4:4:4),
// key frame interval and movie flags (the anchor), in the same run. Each is pinned to the same single
// core (the last this process may use), so both must keep up on one core. Counters: cores used by the
// filming process and by Xvfb during each, ticks without a fresh picture because the grab came too
// late, in percent of all ticks (the recorder's dropped ticks, which its movie leaves out; ffmpeg's
// duplicated frames), and the recorder's CPU over the anchor's (`cpu_vs_anchor`). Each runs twice:
// alone on its core (load 0), and with a busy process of the bench's own priority sharing that core
// (load 1), as a build or another app does on a busy machine.
//
// The X server is the same for both: it runs at the bench's priority on the cores the bench may use
// except the filming one, as a desktop's server is not starved of CPU by the app being filmed nor
// by a busy machine's background work. The filmed app runs there too, so that at load 0 the filmer
// has its core to itself. Run it inside a desktop session on a screen larger than the
// window, so that x11grab's rectangle fits, at a raised priority on cores of its own where the machine
// is shared:
//   CLIPMOOR_X11_SCREEN=2560x1440x24 taskset -c 2-7 nice -n -10
//       tests/x11/x11-session.sh build/Recorder/RecorderBench

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "DemoCore/time/Clock.h"
#include "Recorder/WindowRecorder.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"
#include "X11Desktop/WindowCapture.h"

extern char** environ;

namespace {

using namespace clipmoor;
using namespace std::chrono_literals;

constexpr double seconds = 20;
constexpr int fps = 60;

// What the recorder films with; the anchor encodes with the same.
clipmoor::RecorderSettings filming() {
    return {.fps = fps};
}

double anchorCores[2] = {0, 0};  // the anchor's figure without and with load, for the recorder's ratio

// The core both filmers run on: the last of those this process may use.
int filmingCore(const cpu_set_t& allowed) {
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            last = cpu;
    return last;
}

// Pins the calling thread, and so every thread and child it starts, to one core while alive.
class OneCore {
  public:
    OneCore() {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(filmingCore(saved_), &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof(saved_), &saved_); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

  private:
    cpu_set_t saved_{};
};

// Moves every thread of a process (a process's affinity is its threads') to the cores the bench may
// use but the filming one, so that only the filmer and the stated load run there.
void offTheFilmingCore(const std::string& pid) {
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof(allowed), &allowed);
    if (CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(filmingCore(allowed), &allowed);
    const std::string tasks = "/proc/" + pid + "/task";
    if (DIR* list = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(list))
            if (entry->d_name[0] != '.')
                sched_setaffinity(static_cast<pid_t>(std::stol(entry->d_name)), sizeof(allowed), &allowed);
        closedir(list);
    }
}

// The desktop session at the bench's priority against other sessions' work on a shared machine (the
// kernel groups a session's processes, and a process's own priority counts only inside its group),
// and this session's Xvfb at that priority too, on the cores the bench may use but the filming one.
void giveTheDesktopThePriority(const std::string& xvfb) {
    errno = 0;
    const int priority = getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        return;
    std::ofstream("/proc/self/autogroup") << priority;
    if (xvfb.empty())
        return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(std::stol(xvfb)), priority);
    offTheFilmingCore(xvfb);
}

// A process that keeps the calling thread's core busy while alive (it inherits the pinning). Ended and
// reaped by the destructor, so that its time reaches RUSAGE_CHILDREN only after a figure was taken.
class BusyCore {
  public:
    BusyCore() {
        pid_ = fork();
        if (pid_ == 0) {
            while (true)
                asm volatile("" ::: "memory");
        }
    }
    ~BusyCore() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

  private:
    pid_t pid_ = -1;
};

// utime + stime of a process in seconds, from /proc.
double cpuOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The Xvfb of this session: the one in our session.
std::string xvfbPid() {
    const std::string ownSession = std::to_string(getsid(0));
    DIR* proc = opendir("/proc");
    std::string found;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Xvfb")
            continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string state, ppid, group, session;
        fields >> state >> ppid >> group >> session;
        if (session == ownSession)
            found = pid;
    }
    closedir(proc);
    return found;
}

struct Fixture {
    pid_t pid = -1;
    WindowCapture capture;
    Fixture() {
        std::vector<std::string> arguments{CLIPMOOR_FIXTURE_APP, "--size", "1920x1080", "--animate"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        giveTheDesktopThePriority(xvfbPid());
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
        auto desktop = connectX11();
        offTheFilmingCore(std::to_string(pid));
        for (int i = 0; i < 200; ++i) {
            if (auto found = WindowCapture::find(*desktop, pid)) {
                capture = *found;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        // Threads the app started before its main thread was moved.
        offTheFilmingCore(std::to_string(pid));
        std::this_thread::sleep_for(1s);
    }
    ~Fixture() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_FfmpegX11grabAnchor(benchmark::State& state) {
    Fixture& app = fixture();
    const Rect& r = app.capture.sourceRect;
    const Rect& d = *app.capture.display;
    testing::TemporaryFolder folder;
    const std::string xvfb = xvfbPid();
    const RecorderSettings settings = filming();
    for (auto _ : state) {
        const OneCore pinned;
        std::optional<BusyCore> busy;
        if (state.range(0) > 0)
            busy.emplace();
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const double xvfbBefore = xvfb.empty() ? 0 : cpuOf(xvfb);
        const auto size = std::to_string(static_cast<int>(r.width) & ~1) + "x" +
                          std::to_string(static_cast<int>(r.height) & ~1);
        const auto input = std::string(std::getenv("DISPLAY")) + "+" +
                           std::to_string(static_cast<int>(d.x + r.x)) + "," +
                           std::to_string(static_cast<int>(d.y + r.y));
        Shell::Options options;
        options.timeout = std::chrono::seconds(120);
        const auto result = Shell::run(*Shell::find("ffmpeg", {}),
                                       {"-v",
                                        "error",
                                        "-progress",
                                        "pipe:1",
                                        "-f",
                                        "x11grab",
                                        "-draw_mouse",
                                        "0",
                                        "-framerate",
                                        std::to_string(fps),
                                        "-video_size",
                                        size,
                                        "-i",
                                        input,
                                        "-t",
                                        std::to_string(seconds),
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        settings.preset,
                                        "-crf",
                                        std::to_string(settings.crf),
                                        "-g",
                                        std::to_string(fps),
                                        "-pix_fmt",
                                        "yuv444p",
                                        "-color_primaries",
                                        "bt709",
                                        "-color_trc",
                                        "bt709",
                                        "-colorspace",
                                        "bt709",
                                        "-movflags",
                                        "+frag_keyframe+empty_moov+default_base_moof",
                                        (folder / "grab.mov").string()},
                                       options);
        if (!result.succeeded()) {
            state.SkipWithError(result.stderr.c_str());
            break;
        }
        getrusage(RUSAGE_CHILDREN, &after);
        busy.reset();
        const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                           (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                           (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                           (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
        anchorCores[state.range(0)] = cpu / seconds;
        state.counters["cpu_cores"] = anchorCores[state.range(0)];
        state.counters["xvfb_cores"] = xvfb.empty() ? -1 : (cpuOf(xvfb) - xvfbBefore) / seconds;
        // ffmpeg keeps the movie at a constant rate: a tick it grabbed too late is filled by repeating
        // the previous picture (dup_frames), as the recorder does for its dropped ticks.
        const auto last = [&](const std::string& key) {
            const auto at = result.stdout.rfind(key + "=");
            return at == std::string::npos ? 0.0 : std::atof(result.stdout.c_str() + at + key.size() + 1);
        };
        const double frames = last("frame");
        state.counters["frames"] = frames;
        state.counters["dropped_pct"] = 100.0 * last("dup_frames") / std::max(1.0, frames);
    }
}
BENCHMARK(BM_FfmpegX11grabAnchor)->ArgName("load")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowRecorder(benchmark::State& state) {
    Fixture& app = fixture();
    testing::TemporaryFolder folder;
    const std::string xvfb = xvfbPid();
    for (auto _ : state) {
        WindowRecorder::Options options;
        options.desktop = [] { return connectX11(); };
        const OneCore pinned;
        std::optional<BusyCore> busy;
        if (state.range(0) > 0)
            busy.emplace();
        WindowRecorder recorder(app.pid, filming(), options);
        const double ownBefore = cpuOf("self");
        const double xvfbBefore = xvfb.empty() ? 0 : cpuOf(xvfb);
        const std::uint64_t start = SystemClock().stamp();
        try {
            recorder.start(folder / "raw.mov");
        } catch (const ToolError& error) {
            // On a core too busy to give the first picture in time.
            state.SkipWithError(error.description().c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const RecordingSummary summary = recorder.stop();
        const double wall = Clock::seconds(start, SystemClock().stamp());
        const double cores = (cpuOf("self") - ownBefore) / wall;
        state.counters["cpu_cores"] = cores;
        const double anchor = anchorCores[state.range(0)];
        state.counters["cpu_vs_anchor"] = anchor > 0 ? cores / anchor : -1;
        state.counters["xvfb_cores"] = xvfb.empty() ? -1 : (cpuOf(xvfb) - xvfbBefore) / wall;
        // A dropped tick writes no frame: the share of all ticks, as ffmpeg's duplicates are of its frames.
        const auto frames = static_cast<double>(summary.frames.value_or(0));
        const auto dropped = static_cast<double>(summary.droppedFrames.value_or(0));
        state.counters["frames"] = frames;
        state.counters["dropped_pct"] = 100.0 * dropped / std::max(1.0, frames + dropped);
        if (summary.error)
            state.SkipWithError(summary.error->c_str());
    }
}
BENCHMARK(BM_WindowRecorder)->ArgName("load")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
