/*
 * Sends touch gestures to an AXe `hid-broker` process over a Unix socket, with one JSON line per
 * request and one per answer. A gesture becomes a list of primitives, `requestLine` checks and
 * encodes it, `ensureRunning` yields a connected socket, and `send` writes the line and reads the
 * reply. The socket is found by scanning a per-user folder, and the lifetime lock beside it tells
 * a live broker from a leftover. `process_` is shared between threads, so it is read and replaced
 * under `lock_`.
 */
#include "SimDriver/HIDBroker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "DemoCore/json/StableHash.h"
#include "DemoCore/process/ChildProcess.h"
#include "Text.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

constexpr double waitSeconds = 30;
// Counted from the last launch made by the same wait, so a broker that exits at once is not
// started again on every 0.1 s poll.
constexpr double relaunchSpacing = 2;

// A folder or socket the broker must not trust; ends a wait at once instead of being retried.
class BrokerRefusal : public ToolError {
  public:
    explicit BrokerRefusal(std::string hint) : ToolError("driver", std::move(hint)) {}
};

// Carries the same code as BrokerRefusal but the plain type, which is what lets ensureRunning
// swallow it and poll again.
ToolError driverError(std::string hint) {
    return ToolError("driver", std::move(hint));
}

// The broker's folder must be a real folder of this user that no one else can reach.
void verifyFolder(const fs::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, where stat would follow it and report on the target.
    if (::lstat(folder.c_str(), &info) != 0)
        return;  // not made yet: nothing to trust or distrust
    // Any group or other permission bit refuses the folder: 0700 passes, while 0750 leaves 050
    // after the mask and throws.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        throw BrokerRefusal(
            "The HID broker folder " + folder.string() +
            " is not a private folder of this user (a link, another owner, or open to others); "
            "remove it so that AXe can make it again.");
    }
}

// Opens the lifetime lock without following a link; -1 when it cannot be opened.
int openLock(const fs::path& socket, bool create) {
    const std::string path = socket.string() + ".lifetime.lock";
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    return ::open(path.c_str(), flags, 0600);
}

bool lockIsHeld(const fs::path& socket) {
    int fd = openLock(socket, false);
    if (fd < 0)
        return false;
    // flock fails with EWOULDBLOCK while another open descriptor holds the lock, which is read as
    // a living broker. Any other failure counts as not held, as does a lock file that cannot be
    // opened.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing releases a lock we took
    return held;
}

void requireFinite(double value) {
    if (!std::isfinite(value))
        throw ToolError(std::string(codes::badRequest), "Touch coordinates must be finite numbers.");
}

// Both ends of the range are allowed. NaN needs the isfinite test, since both comparisons are
// false for it. The message spells out the limit, so it has to change along with
// maxDurationSeconds.
void requireDuration(double seconds, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > HIDBroker::maxDurationSeconds) {
        throw ToolError(std::string(codes::badRequest),
                        std::string(what) + " must be between 0 and 10 seconds.");
    }
}

}  // namespace

HIDBroker::HIDBroker(AXe axe, fs::path temporaryDirectory)
    : axe_(std::move(axe)), udid_(axe_.udid()), temporaryDirectory_(std::move(temporaryDirectory)) {}

HIDBroker::~HIDBroker() = default;

fs::path HIDBroker::brokerFolder() const {
    std::error_code error;
    // Links in the path are resolved first, such as /var on macOS, which leads to /private/var. A
    // folder that cannot be resolved is used as given.
    fs::path resolved = fs::canonical(temporaryDirectory_, error);
    if (error)
        resolved = temporaryDirectory_;
    return resolved / ("axe-hid-" + std::to_string(::getuid()));
}

std::optional<fs::path> HIDBroker::socketPath() const {
    const fs::path folder = brokerFolder();
    verifyFolder(folder);
    const std::string prefix = StableHash::hex(udid_) + "-";
    std::vector<fs::path> sockets;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with("-v2.sock"))
            sockets.push_back(it->path());
    }
    if (sockets.empty())
        return std::nullopt;
    // Directory order is unspecified, so sorting makes the choice repeatable. A socket whose lock
    // is held wins; with none held the first name is returned, and connecting to it then decides.
    std::sort(sockets.begin(), sockets.end());
    for (const fs::path& socket : sockets)
        if (lockIsHeld(socket))
            return socket;
    return sockets.front();
}

void HIDBroker::removeStaleSocket() const {
    std::optional<fs::path> socket;
    try {
        socket = socketPath();
    } catch (const ToolError&) {
        return;
    }
    if (!socket)
        return;
    int fd = openLock(*socket, true);
    if (fd < 0)
        return;
    // Getting the lock shows that no broker holds it, and keeping it during the removal shuts out
    // one that takes the same lock meanwhile. If a live broker has it, flock fails and the socket
    // stays.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ignored;
        fs::remove(*socket, ignored);
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

std::shared_ptr<UnixSocket> HIDBroker::probe() const {
    std::optional<fs::path> path = socketPath();
    if (!path)
        throw driverError("no broker socket");
    std::shared_ptr<UnixSocket> socket = UnixSocket::connect(path->string());
    if (!socket->peerIsSameUser()) {
        throw BrokerRefusal("The HID broker socket " + path->string() +
                            " is served by another user; it is not used.");
    }
    // A connection alone proves little: the broker must greet with a JSON line whose `ready` is
    // true. The limits keep a silent broker from blocking the poll, and no line, bad JSON or
    // another value becomes an error that ensureRunning retries.
    socket->setTimeouts(2000, 2000);
    std::optional<std::string> line;
    try {
        line = socket->readLine(maxLineBytes);
    } catch (const UnixSocket::SocketError&) {
        throw driverError("broker not ready");
    }
    if (!line)
        throw driverError("broker not ready");
    try {
        const JSONValue greeting = JSONValue::parse(*line);
        const JSONValue* ready = greeting.get("ready");
        if (!ready || ready->boolValue() != std::optional<bool>(true))
            throw driverError("broker not ready");
    } catch (const JSONDecodingError&) {
        throw driverError("broker not ready");
    }
    return socket;
}

// The caller must hold lock_, because this replaces process_.
void HIDBroker::launchLocked() {
    process_ = ChildProcess::spawn(axe_.executable(), {"hid-broker", "--udid", udid_},
                                   {{"AXE_HID_STABILIZATION_MS", "0"}});
}

std::shared_ptr<UnixSocket> HIDBroker::ensureRunning() {
    try {
        // Fast path without lock_: a broker that is already up is used as it is, even if this
        // object did not start it.
        return probe();
    } catch (const BrokerRefusal&) {
        throw;
    } catch (const ToolError&) {
    } catch (const UnixSocket::SocketError&) {
    }
    const Clock& clock = *axe_.context().clock;
    const double deadline = clock.monotonicSeconds() + waitSeconds;
    // Minus infinity lets the first pass launch without waiting for the spacing.
    double lastLaunch = -std::numeric_limits<double>::infinity();
    while (clock.monotonicSeconds() < deadline) {
        {
            // Checking and launching under one hold: two waits never both launch, and a running
            // broker is never replaced.
            std::lock_guard<std::mutex> hold(lock_);
            const bool running = process_ && process_->isRunning();
            if (!running && clock.monotonicSeconds() - lastLaunch > relaunchSpacing) {
                verifyFolder(brokerFolder());
                // A leftover socket has to go before the new broker starts, or the next probe
                // could pick the dead one.
                removeStaleSocket();
                launchLocked();
                lastLaunch = clock.monotonicSeconds();
            }
        }
        try {
            return probe();
        } catch (const BrokerRefusal&) {
            throw;
        } catch (const ToolError&) {
        } catch (const UnixSocket::SocketError&) {
        }
        clock.sleep(std::chrono::duration<double>(0.1));
    }
    throw driverError("AXe's HID broker did not become ready for " + udid_ + " within 30 s.");
}

// An empty list is valid and encodes as an empty `primitives` array, which IOSDriver sends as its
// ping. The newline ends the request.
std::string HIDBroker::requestLine(const std::vector<Primitive>& primitives) {
    JSONValue::Array list;
    for (const Primitive& primitive : primitives) {
        switch (primitive.kind) {
            case Primitive::Kind::down:
            case Primitive::Kind::up:
                requireFinite(primitive.point.x);
                requireFinite(primitive.point.y);
                list.push_back(
                    JSONValue::object({{"kind", primitive.kind == Primitive::Kind::down ? "down" : "up"},
                                       {"x", primitive.point.x},
                                       {"y", primitive.point.y}}));
                break;
            case Primitive::Kind::delay:
                requireDuration(primitive.seconds, "A pause");
                list.push_back(JSONValue::object({{"duration", primitive.seconds}, {"kind", "delay"}}));
                break;
        }
    }
    return JSONValue::object({{"primitives", JSONValue(std::move(list))}}).encode() + "\n";
}

std::uint64_t HIDBroker::send(const std::vector<Primitive>& primitives) {
    // Encoding comes first so that bad coordinates or durations throw before a broker is launched
    // for them.
    const std::string line = requestLine(primitives);
    std::shared_ptr<UnixSocket> socket = ensureRunning();
    socket->setTimeouts(30000, 2000);
    // Stamped once the broker is ready and just before the write, so a slow launch does not shift
    // the reported time of the touch.
    const std::uint64_t sentAt = axe_.context().clock->stamp();
    socket->write(line);
    std::optional<std::string> answer = socket->readLine(maxLineBytes);
    if (!answer)
        throw driverError("The HID broker closed the connection without an answer.");
    JSONValue reply;
    try {
        reply = JSONValue::parse(*answer);
    } catch (const JSONDecodingError&) {
        throw driverError("The HID broker closed the connection without an answer.");
    }
    if (const JSONValue* error = reply.get("error"); error && error->asString())
        throw driverError("Touch failed: " + *error->asString());
    return sentAt;
}

std::uint64_t HIDBroker::tap(Point point, double holdSeconds) {
    requireDuration(holdSeconds, "A hold");
    return send({Primitive::down(point), Primitive::delay(holdSeconds), Primitive::up(point)});
}

std::vector<HIDBroker::Primitive> HIDBroker::swipePath(Point from, Point to, double durationSeconds) {
    requireDuration(durationSeconds, "A swipe's duration");
    // Aims at 60 steps a second with at least 2 steps. For 0.5 s, k and n are 30, each pause is
    // 1/60 s and the path holds 62 primitives; for 0.01 s, k is 0, so n is 2 with pauses of 0.005
    // s.
    const long k = static_cast<long>(std::trunc(60 * durationSeconds));
    const long n = k >= 3 ? k : 2;
    std::vector<Primitive> path;
    path.reserve(static_cast<std::size_t>(2 * n + 2));
    path.push_back(Primitive::down(from));
    for (long i = 1; i <= n; ++i) {
        const double step = static_cast<double>(i);
        const double steps = static_cast<double>(n);
        path.push_back(Primitive::delay(durationSeconds / steps));
        // Movement is expressed as further `down` primitives at new points. The last one uses `to`
        // itself, free of rounding from the interpolation.
        path.push_back(Primitive::down(i == n ? to
                                              : Point{from.x + (to.x - from.x) * step / steps,
                                                      from.y + (to.y - from.y) * step / steps}));
    }
    path.push_back(Primitive::up(to));
    return path;
}

std::uint64_t HIDBroker::swipe(Point from, Point to, double durationSeconds) {
    return send(swipePath(from, to, durationSeconds));
}

void HIDBroker::stop() {
    std::unique_ptr<ChildProcess> process;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Taking the process out under lock_ and ending it outside spares other callers the grace
        // period. A broker that this object did not launch is left running.
        process = std::move(process_);
    }
    if (process && process->isRunning()) {
        // A broker that does not end on SIGTERM would hold this call for ever: killed after a grace.
        process->end(2);
        removeStaleSocket();
    }
}

std::optional<pid_t> HIDBroker::processID() const {
    // process_ stays set when the broker exits by itself, so an id here does not prove that it
    // still runs.
    std::lock_guard<std::mutex> hold(lock_);
    if (!process_)
        return std::nullopt;
    return process_->pid();
}

}  // namespace clipmoor
