#include "Recorder/WindowRecorder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Threads.h"
#include "PictureFit.h"
#include "Recorder/PointerTracker.h"
#include "X11Desktop/WindowCapture.h"

namespace clipmoor {
namespace {

constexpr std::size_t queueLength = 8;
// The queue's frames, the one the encoder converts, the one it keeps as the last picture, and the one
// being grabbed.
constexpr std::size_t poolLength = queueLength + 3;
const char* const offscreenMessage =
    "The app's window is not on screen (minimised, hidden or on another workspace?).";
const char* const closedMessage = "The window was closed during the take.";

int even(int size) {
    return size + (size % 2);
}

// The reason of a failed write, without the layers' own prefixes.
std::string reasonOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
        return error.code().message();
    } catch (const ToolError& error) {
        const auto colon = error.hint.rfind(": ");
        return colon == std::string::npos ? error.hint : error.hint.substr(colon + 2);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

struct QueuedFrame {
    std::uint64_t shownNs = 0;  // host time from which the picture is shown
    std::shared_ptr<const BGRAFrame> picture;
};

}  // namespace

struct WindowRecorder::Session {
    std::int32_t pid = 0;
    RecorderSettings settings;
    const Options* options = nullptr;
    std::filesystem::path movie;

    std::mutex mutex;
    std::condition_variable wake;  // the capture thread's ticks, start and stop
    std::condition_variable queued;
    bool stopRequested = false;
    bool captureDone = false;
    std::optional<std::uint64_t> t0;
    std::exception_ptr startFailure;
    std::optional<Point> windowOrigin;
    std::deque<QueuedFrame> queue;
    std::int64_t frames = 0;
    std::optional<std::uint64_t> lastFrame;
    std::int64_t dropped = 0;
    std::optional<std::uint64_t> captureEnd;  // host time the capture stopped: the movie lasts until then
    std::optional<std::string> captureError;
    std::optional<std::string> writeError;

    std::unique_ptr<MovieEncoder> encoder;
    std::thread capture;
    std::thread encoding;

    std::uint64_t tickTime(std::int64_t index) const {
        return *t0 +
               static_cast<std::uint64_t>(index) * 1'000'000'000u / static_cast<std::uint64_t>(settings.fps);
    }

    // The tick from which a picture grabbed for `tick`, whose pixels had all been read at `grabbed`, is
    // shown. A read that ended within half a period of its tick (a 1920x1080 read takes a few
    // milliseconds) is shown from it. A later one may have taken its pixels at any moment up to its
    // end, so it is shown from the first tick after that end (on its own tick it could show up to a whole
    // period before it was on screen), and the ticks it overran keep the previous picture. Every frame stays
    // on the tick grid, so readers such as ffprobe read the nominal rate from the times.
    std::int64_t shownTick(std::int64_t tick, std::uint64_t grabbed) const {
        const auto fps = static_cast<std::uint64_t>(settings.fps);
        if (grabbed <= tickTime(tick) + 500'000'000u / fps)
            return tick;
        auto shown = static_cast<std::int64_t>((grabbed - *t0) * fps / 1'000'000'000u);
        while (tickTime(shown) < grabbed)
            ++shown;
        return std::max(shown, tick + 1);
    }

    // A host time on the movie's timeline, which starts at t0.
    double movieSeconds(std::uint64_t hostNs) const { return Clock::seconds(*t0, std::max(hostNs, *t0)); }

    void failStart(std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex);
            startFailure = std::move(failure);
        }
        wake.notify_all();
    }

    void endWithError(const std::string& message) {
        std::lock_guard lock(mutex);
        if (!captureError)
            captureError = message;
    }

    void captureMain() {
        try {
            std::unique_ptr<DesktopConnection> desktop = options->desktop();
            std::optional<WindowCapture> found = WindowCapture::find(*desktop, pid, options->processes);
            if (!found)
                throw ToolError("window_offscreen", offscreenMessage);
            const int width = even(found->pixelWidth());
            const int height = even(found->pixelHeight());
            MovieSettings movieSettings;
            movieSettings.width = width;
            movieSettings.height = height;
            movieSettings.fps = settings.fps;
            movieSettings.speedPreset = settings.preset;
            movieSettings.crf = settings.crf;
            movieSettings.fullChroma = true;
            movieSettings.audio = false;
            movieSettings.live = true;
            encoder = std::make_unique<MovieEncoder>(movie, movieSettings, options->wrapSink);
            {
                std::lock_guard lock(mutex);
                windowOrigin = Point{found->window.frame.x, found->window.frame.y};
            }
            film(*desktop, *found, width, height);
        } catch (...) {
            bool started;
            {
                std::lock_guard lock(mutex);
                started = t0.has_value();
            }
            if (!started) {
                failStart(std::current_exception());
            } else {
                try {
                    throw;
                } catch (const DesktopError& error) {
                    endWithError(error.kind() == DesktopError::Kind::windowGone ? closedMessage
                                                                                : error.what());
                } catch (const std::exception& error) {
                    endWithError(error.what());
                } catch (...) {
                    endWithError("The capture failed.");
                }
            }
        }
        {
            std::lock_guard lock(mutex);
            captureDone = true;
            captureEnd = options->clock->stamp();
        }
        queued.notify_all();
        wake.notify_all();
        if (encoding.joinable())
            encoding.join();
    }

    // Grabs until the stop, the window's end or a failed write.
    void film(DesktopConnection& desktop, const WindowCapture& found, int width, int height) {
        const Clock& clock = *options->clock;
        auto picture = std::make_unique<WindowPicture>(desktop, found, options->processes);
        const bool direct = width == found.pixelWidth() && height == found.pixelHeight();
        std::optional<std::uint64_t> generation;
        BGRAFrame scratch;
        std::vector<std::shared_ptr<BGRAFrame>> pool;
        std::shared_ptr<BGRAFrame> last;

        // Resident at once, in large pages where the system gives them: touching a fresh frame's
        // memory page by page costs far longer than a frame period.
        auto addFrame = [&]() -> std::shared_ptr<BGRAFrame> {
            pool.push_back(std::make_shared<BGRAFrame>());
            pool.back()->fillBlackResident(width, height);
            return pool.back();
        };
        auto freshFrame = [&]() -> std::shared_ptr<BGRAFrame> {
            for (auto& frame : pool)
                if (frame.use_count() == 1 && frame != last)
                    return frame;
            return addFrame();
        };
        // When the pixels of the latest picture had all been read (composing them comes after).
        std::uint64_t read = 0;
        auto grab = [&] {
            read = clock.stamp();  // an unchanged window needs no reading
            // The window moved or was resized: look it up again so the picture follows it.
            const std::uint64_t now = desktop.stackGeneration();
            if (generation && *generation != now) {
                std::optional<WindowCapture> again = WindowCapture::find(desktop, pid, options->processes);
                if (!again || again->window.id != picture->capture().window.id)
                    throw DesktopError(DesktopError::Kind::windowGone, closedMessage);
                if (again->window.frame != picture->capture().window.frame)
                    picture = std::make_unique<WindowPicture>(desktop, *again, options->processes);
            }
            generation = now;
            if (last && !picture->changed())
                return;
            std::shared_ptr<BGRAFrame> frame = freshFrame();
            const WindowCapture& current = picture->capture();
            const auto stamp = [&] { read = clock.stamp(); };
            if (direct && current.pixelWidth() == width && current.pixelHeight() == height) {
                picture->grab(*frame, stamp);
            } else {
                picture->grab(scratch, stamp);
                fitInto(scratch, *frame, width, height);
            }
            last = frame;
        };

        // The first grab of a window pays for naming its pixmaps, attaching shared memory and
        // faulting in the buffers: often longer than several frame periods. Paying it before t0
        // keeps the first ticks on time instead of counting them dropped. So does filling the pool
        // with the frames the queue and the encoder may hold at once (at the take's start, while the
        // encoder warms up, it holds many), but for a quarter of a second at most: on a machine short
        // of free memory making them resident can take seconds, and the take must start.
        picture->grab(scratch);
        const std::uint64_t enough = clock.stamp() + 250'000'000u;
        while (pool.size() < poolLength && (pool.empty() || clock.stamp() < enough))
            addFrame();
        // The same for the encoder: its first pictures cost it several frame periods each, for the
        // memory it makes on first use (the queue filled and ticks were dropped at every take's start).
        const BGRAFrame& black = *pool.front();
        encoder->warmUp(ImageView{black.bytes.data(), black.width, black.height,
                                  static_cast<std::ptrdiff_t>(black.stride)});
        const std::uint64_t first = clock.stamp();
        grab();
        {
            std::lock_guard lock(mutex);
            t0 = first;
            queue.push_back({first, last});
        }
        wake.notify_all();
        encoding = startThread([this] { encodeMain(); });

        const std::uint64_t period = 1'000'000'000u / static_cast<std::uint64_t>(settings.fps);
        std::int64_t index = 0;
        while (true) {
            ++index;
            std::uint64_t deadline = tickTime(index);
            {
                std::unique_lock lock(mutex);
                while (!stopRequested && clock.stamp() < deadline)
                    clock.waitUntilMonotonic(lock, wake, std::chrono::nanoseconds(deadline));
                if (stopRequested)
                    return;
                // Ticks missed entirely (the capture itself was late) are dropped too.
                const std::uint64_t now = clock.stamp();
                if (now >= deadline + period) {
                    const auto missed = static_cast<std::int64_t>((now - deadline) / period);
                    dropped += missed;
                    index += missed;
                }
                // The encoder is behind: skip the grab too, so the time goes to catching up.
                if (queue.size() >= queueLength) {
                    ++dropped;
                    continue;
                }
            }
            grab();
            const std::int64_t shown = shownTick(index, read);
            {
                std::lock_guard lock(mutex);
                dropped += shown - index;
                index = shown;
                if (queue.size() >= queueLength) {
                    ++dropped;
                    continue;
                }
                queue.push_back({tickTime(shown), last});
            }
            queued.notify_one();
        }
    }

    // `picture` null: the previous picture again, which the encoder keeps converted.
    void encode(const BGRAFrame* picture, std::uint64_t shownNs) {
        const double seconds = movieSeconds(shownNs);
        if (picture) {
            const ImageView view{picture->bytes.data(), picture->width, picture->height,
                                 static_cast<std::ptrdiff_t>(picture->stride)};
            encoder->addFrame(view, seconds);
        } else {
            encoder->repeatFrame(seconds);
        }
        std::lock_guard lock(mutex);
        ++frames;
        lastFrame = shownNs;
    }

    void encodeMain() {
        std::exception_ptr failure;
        std::shared_ptr<const BGRAFrame> previous;
        try {
            while (true) {
                QueuedFrame next;
                {
                    std::unique_lock lock(mutex);
                    queued.wait(lock, [&] { return !queue.empty() || captureDone; });
                    if (queue.empty())
                        break;
                    next = std::move(queue.front());
                    queue.pop_front();
                }
                // A dropped tick writes nothing: the previous picture stays shown until the next one.
                // An unchanged window queues the same picture again, which the encoder repeats
                // without converting it (the pool never refills a frame still held here).
                encode(next.picture == previous ? nullptr : next.picture.get(), next.shownNs);
                previous = std::move(next.picture);
            }
            std::uint64_t end;
            {
                std::lock_guard lock(mutex);
                end = captureEnd.value_or(lastFrame.value_or(*t0));
            }
            encoder->extendTo(movieSeconds(end));
            encoder->finish();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            {
                std::lock_guard lock(mutex);
                writeError = "Writing " + movie.filename().string() + " failed: " + reasonOf(failure);
                stopRequested = true;
                queue.clear();
            }
            wake.notify_all();
        }
    }

    void requestStop() {
        {
            std::lock_guard lock(mutex);
            stopRequested = true;
        }
        wake.notify_all();
        queued.notify_all();
    }

    void join() {
        if (capture.joinable())
            capture.join();
    }
};

WindowRecorder::WindowRecorder(std::int32_t pid, RecorderSettings settings, Options options)
    : pid_(pid), settings_(std::move(settings)), options_(std::move(options)) {
    if (settings_.fps <= 0)
        throw std::invalid_argument("the frame rate must be positive");
}

WindowRecorder::~WindowRecorder() {
    if (session_) {
        session_->requestStop();
        session_->join();
    }
}

bool WindowRecorder::isRecording() const {
    return recording_.load();
}

std::uint64_t WindowRecorder::start(const std::filesystem::path& movie) {
    if (session_)
        throw std::logic_error("a window recorder films one take");
    if (options_.prepare)
        options_.prepare();
    auto session = std::make_unique<Session>();
    session->pid = pid_;
    session->settings = settings_;
    session->options = &options_;
    session->movie = movie;
    Session& s = *session;
    s.capture = startThread([&s] { s.captureMain(); });

    const Clock& clock = *options_.clock;
    const std::uint64_t limit =
        clock.stamp() +
        static_cast<std::uint64_t>(std::chrono::nanoseconds(options_.firstFrameLimit).count());
    std::exception_ptr failure;
    std::optional<std::uint64_t> t0;
    {
        std::unique_lock lock(s.mutex);
        while (!s.t0 && !s.startFailure && !s.captureDone && clock.stamp() < limit)
            clock.waitUntilMonotonic(lock, s.wake, std::chrono::nanoseconds(limit));
        t0 = s.t0;
        failure = s.startFailure;
    }
    if (!t0) {
        // Stop capturing and close the file before reporting: the caller drops this recorder.
        s.requestStop();
        s.join();
        if (failure)
            std::rethrow_exception(failure);
        throw ToolError("recorder_failed", "No picture of the window came within 2 s.");
    }
    std::optional<Point> origin;
    {
        std::lock_guard lock(s.mutex);
        origin = s.windowOrigin;
    }
    session_ = std::move(session);
    recording_ = true;
    if (settings_.trackPointer) {
        tracker_ = std::make_unique<PointerTracker>(
            origin.value_or(Point{}), PointerTracker::desktopPointer(options_.desktop), options_.clock);
        tracker_->start();
    }
    return *t0;
}

RecordingSummary WindowRecorder::stop() {
    if (!session_ || !recording_)
        return {};
    Session& s = *session_;
    RecordingSummary summary;
    if (tracker_) {
        summary.pointer = tracker_->stop();
        tracker_.reset();
    }
    s.requestStop();
    s.join();
    recording_ = false;
    std::lock_guard lock(s.mutex);
    summary.frames = s.frames;
    summary.lastFrameHostNs = s.lastFrame;
    summary.error = s.writeError ? s.writeError : s.captureError;
    summary.scale = 1.0;
    summary.droppedFrames = s.dropped;
    return summary;
}

}  // namespace clipmoor
