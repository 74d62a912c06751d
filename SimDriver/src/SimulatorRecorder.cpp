/*
 * Records a simulator's screen by running simctl recordVideo as a child process, one take at a
 * time. start() spawns the tool and a reader thread that feeds its standard error to a
 * MarkerWatcher, then waits for the watcher's stamp and returns it. stop() interrupts the tool,
 * waits for its exit and judges the take by exit status and movie file. The take lives in
 * recording_ between the two calls, so a non-null pointer means recording, and endRecording joins
 * the reader before the take is freed.
 */
#include "SimDriver/SimulatorRecorder.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/FileDescriptor.h"
#include "DemoCore/process/Threads.h"
#include "DemoCore/time/Clock.h"

namespace clipmoor {

namespace {

constexpr std::size_t tailCharacters = 300;

// to_chars picks the shortest form, so 10.0 reads "10" and 2.5 reads "2.5".
std::string seconds(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Line breaks become spaces and the trailing ones are dropped: "a\nb\n" gives "a b", which fits
// after a colon in one message.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void sleepFor(double secondsToSleep) {
    std::this_thread::sleep_for(std::chrono::duration<double>(secondsToSleep));
}

}  // namespace

// One running tool: the child, its standard error's reader and what it has said.
struct SimulatorRecorder::Recording {
    std::unique_ptr<ChildProcess> child;
    FileDescriptor errors;
    MarkerWatcher watcher;
    // Set by finishReading and polled by the reader; readerDone goes the other way.
    std::atomic<bool> stopReading{false};
    std::atomic<bool> readerDone{false};
    // The thread works on this object's members, so it must be joined before the Recording is
    // destroyed.
    std::thread reader;
    std::filesystem::path movie;

    // Drains standard error until it closes or the reader is told to stop; never throws.
    void read() noexcept {
        char buffer[4096];
        while (!stopReading.load()) {
            // The 50 ms limit on each poll bounds how long a silent tool can keep the loop from
            // seeing stopReading.
            pollfd entry{errors.get(), POLLIN, 0};
            const int ready = ::poll(&entry, 1, 50);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            const ssize_t count = ::read(errors.get(), buffer, sizeof buffer);
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // Zero is the end of the stream, which comes once the last write end is closed.
            if (count <= 0)
                break;
            // The clock is read as the bytes arrive, so the time does not include the wait slices
            // of start().
            watcher.append(std::string_view(buffer, static_cast<std::size_t>(count)), SystemClock().stamp());
        }
        readerDone.store(true);
    }

    // Lets the reader reach the end of the stream for up to `patience` seconds, then stops it.
    void finishReading(double patience) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
        while (!readerDone.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The flag must be set before the join: a stream that some process still holds open would
        // otherwise keep the reader looping forever.
        stopReading.store(true);
        // The joinable test allows a second call, which happens when start() drains the output of
        // an ended tool and then fails.
        if (reader.joinable())
            reader.join();
    }
};

SimulatorRecorder::SimulatorRecorder(std::string udid, std::string xcrun, Limits limits)
    : udid_(std::move(udid)), xcrun_(std::move(xcrun)), limits_(limits) {}

SimulatorRecorder::~SimulatorRecorder() {
    std::lock_guard<std::mutex> hold(lock_);
    if (recording_)
        endRecording(*recording_, true);
}

std::vector<std::string> SimulatorRecorder::arguments(const std::string& udid,
                                                      const std::filesystem::path& movie) {
    // With --force simctl overwrites a movie already at that path instead of refusing to record.
    return {"simctl", "io", udid, "recordVideo", "--codec=h264", "--force", movie.string()};
}

// The child is ended before the reader, because its exit closes the stream the reader is waiting
// on. Without `kill` the child must already have exited; the longer patience then lets its last
// messages reach the tail.
void SimulatorRecorder::endRecording(Recording& recording, bool kill) {
    if (kill)
        recording.child->end(limits_.killGrace);
    recording.finishReading(kill ? 0.2 : 1.0);
}

std::uint64_t SimulatorRecorder::start(const std::filesystem::path& movie) {
    std::unique_lock<std::mutex> hold(lock_);
    if (recording_)
        throw ToolError("recorder_failed", "This recorder is already recording a take.");
    auto recording = std::make_unique<Recording>();
    recording->movie = movie;
    // The spawn comes before the thread because read() polls `errors` from its first step.
    // recording_ is set after both, so a throw from either leaves the recorder free for another
    // start.
    recording->child = ChildProcess::spawn(xcrun_, arguments(udid_, movie), {}, recording->errors);
    // Moving the unique_ptr into recording_ does not move the Recording itself, so this reference
    // stays valid for the thread and the wait below.
    Recording& active = *recording;
    active.reader = startThread([&active] { active.read(); });
    recording_ = std::move(recording);
    hold.unlock();

    // Wait for the marker, in slices, so that a tool that ends at once fails at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits_.start);
    std::optional<std::uint64_t> stamp;
    while (!stamp) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // A slice is at most 0.05 s and shrinks near the end: with 0.02 s left it waits 0.02 s.
        stamp = active.watcher.wait(std::min(left, 0.05));
        if (!stamp && !active.child->isRunning()) {
            // The tool has ended, but its marker may still sit unread in the pipe. The reader gets
            // up to 0.5 s to drain it before the stamp is asked for one last time.
            active.finishReading(0.5);
            stamp = active.watcher.stamp();
            break;
        }
    }
    if (stamp)
        return *stamp;

    hold.lock();
    // Taking the take out of recording_ first leaves the recorder free after the throw. The tail
    // is read after endRecording, when the reader has finished.
    std::unique_ptr<Recording> failed = std::move(recording_);
    endRecording(*failed, true);
    throw ToolError("recorder_failed",
                    "simctl recordVideo did not start: " + failed->watcher.tail(tailCharacters));
}

RecordingSummary SimulatorRecorder::stop() {
    std::lock_guard<std::mutex> hold(lock_);
    // Without a take there is nothing to judge, so the summary comes back as constructed instead
    // of an error.
    if (!recording_)
        return {};
    Recording& recording = *recording_;
    // simctl finishes the movie file on an interrupt, as it does for Control-C, so the take is not
    // killed until the time limit has passed.
    recording.child->signal(SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits_.stop);
    while (recording.child->isRunning() && std::chrono::steady_clock::now() < deadline)
        sleepFor(limits_.poll);
    if (recording.child->isRunning()) {
        endRecording(recording, true);
        recording_.reset();
        throw ToolError("recorder_failed", "simctl recordVideo did not stop within " + seconds(limits_.stop) +
                                               " s; the video may be cut.");
    }
    endRecording(recording, false);

    RecordingSummary summary;
    // A missing exit status counts as -1 and so as a failure.
    const int status = recording.child->exitStatus().value_or(-1);
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(recording.movie, error);
    const auto size = exists ? std::filesystem::file_size(recording.movie, error) : 0;
    // The exit status outranks the file: a failed tool is reported even when it left a movie
    // behind.
    if (status != 0) {
        std::string text = "simctl recordVideo failed with exit status " + std::to_string(status);
        const std::string tail = oneLine(recording.watcher.tail(tailCharacters));
        if (!tail.empty())
            text += ": " + tail;
        summary.error = text;
    } else if (!exists || error) {
        summary.error = "simctl recordVideo wrote no movie";
    } else if (size == 0) {
        summary.error = "simctl recordVideo wrote an empty movie";
    }
    // `recording` refers into this object, so the reset has to follow the last use of its watcher
    // and movie path.
    recording_.reset();
    return summary;
}

}  // namespace clipmoor
