#include "IPC/IPCServer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "DemoCore/process/Threads.h"
#include "DemoCore/text/Excerpt.h"
#include "FileSystem.h"
#include "ReadWatch.h"
#include "RequestPool.h"
#include "StalledFrames.h"

namespace clipmoor {
namespace {

constexpr std::size_t serverReadChunkBytes = 65536;
constexpr int listenBacklog = 8;

void nameThread(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
}

// The frame of a response, never failing: a response that cannot be written as JSON, or that its
// reader would refuse as too large, becomes an error for the same id. The tool's name and the
// reason come from outside, so the error quotes only excerpts of them: the answer to a request of
// any size stays far inside a frame.
std::string responseFrame(const IPCResponse& response, const std::string& tool) {
    auto failure = [&](const std::string& reason) {
        try {
            std::string frame = IPCFraming::encode(IPCResponse(
                response.id,
                ToolError(std::string(codes::internal), "The response to " + excerpt(tool) +
                                                            " could not be sent: " + excerpt(reason, 1000))));
            if (frame.size() <= IPCFraming::maxFrameBytes)
                return frame;
        } catch (const std::exception&) {
        }
        return IPCFraming::encode(IPCResponse(
            response.id, ToolError(std::string(codes::internal), "The response could not be sent.")));
    };
    std::string payload;
    try {
        payload = json::encodeText(response);
    } catch (const std::exception& error) {
        return failure(error.what());
    }
    if (payload.size() > IPCFraming::maxFrameBytes) {
        return failure("it is " + std::to_string(payload.size()) + " bytes long, more than the " +
                       std::to_string(IPCFraming::maxFrameBytes) + " a message may carry");
    }
    return IPCFraming::frame(payload);
}

}  // namespace

struct IPCServer::Connection {
    // Released by the connection's own thread once reading has ended and its requests are done,
    // which closes the descriptor; the lock lets the server shut down connections meanwhile.
    std::shared_ptr<UnixSocket> socket;
    std::mutex socketLock;
    std::optional<std::int32_t> peerPid;
    std::mutex writeLock;
    std::thread thread;
    std::atomic<bool> finished{false};
    // Closed to make room or for a stalled frame: no longer counted against the bound.
    std::atomic<bool> closing{false};
    // For choosing the connection to close: whether part of a frame is held, and when the latest
    // request was read (the server's count of reads that completed requests).
    std::atomic<bool> partial{false};
    std::atomic<std::uint64_t> lastRequest{0};
    // Only the thread that holds the reading role touches it; the role passes under stateLock.
    IPCFraming::Decoder decoder;
    std::string chunk;
    // The deadline for the rest of a frame runs (only while this connection is being read).
    bool awaitingRest = false;
    // Bytes of the awaited frame read since its deadline was last set.
    std::size_t restProgress = 0;
    std::mutex stateLock;
    std::condition_variable stateChanged;
    // Requests of this connection read and not yet answered.
    std::size_t running = 0;
    // Of those, the ones whose answer is not yet made: closing the connection's reading cuts
    // none of them off, but a connection working on one is not closed to make room.
    std::atomic<std::size_t> unanswered{0};
    // The watch fired while every request thread was busy: the reading role waits for the
    // thread running this connection's latest request.
    bool readingPending = false;
    bool readingEnded = false;

    std::uint64_t key() const { return reinterpret_cast<std::uintptr_t>(this); }

    void send(const std::string& frame) {
        std::lock_guard guard(writeLock);
        try {
            socket->write(frame);
        } catch (const UnixSocket::SocketError&) {
            // The client has gone; its answer has nobody to reach.
        }
    }

    void respond(const Handler& handler, const IPCRequest& request) { send(answer(handler, request)); }

    std::string answer(const Handler& handler, const IPCRequest& request) {
        IPCResponse response;
        try {
            response = handler(request);
        } catch (...) {
            response = IPCResponse(request.id, ToolError::fromCurrentException());
        }
        // The client matches on the id; a response under another id would leave its call waiting.
        response.id = request.id;
        std::string frame = responseFrame(response, request.tool);
        unanswered.fetch_sub(1, std::memory_order_relaxed);
        return frame;
    }

    // Reads and runs requests while this thread holds the reading role; returns once it has
    // passed the role on or reading has ended.
    void readAndRun(const Handler& handler, Connections& owner);
    // Decodes what was read; unreadable requests are answered at once.
    std::vector<IPCRequest> decode(const std::vector<std::string>& payloads);

    void finishOne() {
        std::lock_guard guard(stateLock);
        --running;
        stateChanged.notify_all();
    }

    void shutdown() {
        std::lock_guard guard(socketLock);
        if (socket)
            socket->shutdown();
    }

    // Ends reading; requests already read are still answered, then the connection ends.
    void close() {
        closing = true;
        std::lock_guard guard(socketLock);
        if (socket)
            socket->shutdownReading();
    }

    static Connection& of(std::uint64_t key) {
        return *reinterpret_cast<Connection*>(static_cast<std::uintptr_t>(key));
    }
};

struct IPCServer::Connections {
    explicit Connections(const Options& options, const Handler& handler)
        : options(options),
          handler(handler),
          clock(options.clock ? *options.clock : systemClock),
          pool(options.maxRequestThreads),
          watch([this](std::uint64_t key) { readable(key); }),
          stalled(clock, options.partialFrameLimit, [this](std::uint64_t key) { expired(key); }) {}

    const Options& options;
    const Handler& handler;
    SystemClock systemClock;
    const Clock& clock;
    // Declared before the connections they serve, so they are destroyed after them.
    RequestPool pool;
    ReadWatch watch;
    StalledFrames stalled;
    std::mutex lock;
    std::list<Connection> live;
    bool refusing = false;
    bool replacing = false;
    std::atomic<bool> saturated{false};
    std::atomic<std::uint64_t> requestsRead{0};

    void log(const std::string& line) const {
        if (options.log)
            options.log(line);
    }

    // Tells once each time every request thread has become busy.
    void noteLoad(bool handedOver) {
        if (handedOver) {
            if (saturated.load(std::memory_order_relaxed))
                saturated = false;
        } else if (!saturated.exchange(true)) {
            log("IPC: all " + std::to_string(options.maxRequestThreads) +
                " request threads are busy; a connection's next request waits for one of its own to end");
        }
    }

    // A request arrived on a connection whose reading thread is running one: a request thread
    // takes over reading, or, with none free, the reading waits for the running request.
    void readable(std::uint64_t key) {
        Connection& connection = Connection::of(key);
        std::lock_guard guard(connection.stateLock);
        const bool handedOver = pool.tryRun([this, &connection] { connection.readAndRun(handler, *this); });
        noteLoad(handedOver);
        if (!handedOver)
            connection.readingPending = true;
    }

    // The rest of a frame did not come in time.
    void expired(std::uint64_t key) {
        log("IPC: a connection sent part of a request and not its rest within " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(options.partialFrameLimit).count()) +
            " ms; it was closed");
        Connection::of(key).close();
    }

    // Connections counted against the bound.
    std::size_t openCount() const {
        return static_cast<std::size_t>(std::count_if(
            live.begin(), live.end(),
            [](const Connection& connection) { return !connection.finished && !connection.closing; }));
    }

    // Closes the connection that least deserves its place for a new one: one waiting for the rest
    // of a frame, else the one whose latest request is oldest; never one running a request. False
    // when every connection runs one.
    bool makeRoom() {
        Connection* chosen = nullptr;
        auto rank = [](const Connection& connection) {
            return std::pair(!connection.partial.load(), connection.lastRequest.load());
        };
        for (Connection& connection : live) {
            if (connection.finished || connection.closing)
                continue;
            {
                std::lock_guard state(connection.stateLock);
                if (connection.readingEnded && connection.running == 0) {
                    // Its peer has gone and it is ending on its own: that is the room.
                    connection.closing = true;
                    return true;
                }
                if (connection.unanswered > 0 || connection.readingEnded)
                    continue;
            }
            if (!chosen || rank(connection) < rank(*chosen))
                chosen = &connection;
        }
        if (!chosen)
            return false;
        chosen->close();
        // Told once each time the bound is reached.
        if (!replacing)
            log("IPC: " + std::to_string(options.maxConnections) +
                " connections are open; each new one replaces the one idle longest");
        replacing = true;
        return true;
    }

    void add(std::shared_ptr<UnixSocket> socket) {
        std::lock_guard guard(lock);
        live.remove_if([](Connection& connection) {
            if (!connection.finished)
                return false;
            connection.thread.join();
            return true;
        });
        if (openCount() < options.maxConnections) {
            replacing = false;
            refusing = false;
        } else if (!makeRoom()) {
            // Closed unread when `socket` goes; told once each time the bound is reached.
            if (!refusing)
                log("IPC: " + std::to_string(options.maxConnections) +
                    " connections are running requests; new connections are refused until one ends");
            refusing = true;
            return;
        }
        Connection& connection = live.emplace_back();
        connection.socket = std::move(socket);
        connection.peerPid = connection.socket->peerPID();
        connection.lastRequest = requestsRead++;
        try {
            connection.thread = startThread([this, &connection] {
                nameThread("ipc.client");
                connection.readAndRun(handler, *this);
                {
                    // The reading role may be on other threads meanwhile; the connection ends
                    // once reading has ended and every request read is answered.
                    std::unique_lock state(connection.stateLock);
                    connection.stateChanged.wait(
                        state, [&] { return connection.readingEnded && connection.running == 0; });
                }
                {
                    std::lock_guard guard(connection.socketLock);
                    connection.socket.reset();
                }
                connection.finished = true;
            });
        } catch (const std::system_error&) {
            live.pop_back();
            log("IPC: a connection was refused: no thread could be started for it");
        }
    }

    // Ends every connection and waits for its requests.
    void closeAll() {
        std::lock_guard guard(lock);
        for (Connection& connection : live)
            connection.shutdown();
        for (Connection& connection : live)
            connection.thread.join();
        live.clear();
    }
};

std::vector<IPCRequest> IPCServer::Connection::decode(const std::vector<std::string>& payloads) {
    std::vector<IPCRequest> requests;
    for (const std::string& payload : payloads) {
        try {
            requests.push_back(json::decodeText<IPCRequest>(payload));
        } catch (const JSONDecodingError& error) {
            if (auto id = payloadId(payload)) {
                send(responseFrame(IPCResponse(*id, ToolError(std::string(codes::badRequest),
                                                              "The request could not be read: " +
                                                                  excerpt(error.what(), 1000))),
                                   "an unreadable request"));
            }
            continue;
        }
        requests.back().helperPid = peerPid;
    }
    return requests;
}

void IPCServer::Connection::readAndRun(const Handler& handler, Connections& owner) {
    for (;;) {
        std::vector<IPCRequest> requests;
        try {
            // Only time spent waiting here for the rest of a frame counts: a frame whose rest
            // sits unread while this connection's requests run is not the peer's fault.
            if (!awaitingRest && decoder.holdsPartialFrame()) {
                owner.stalled.started(key());
                awaitingRest = true;
                restProgress = 0;
            }
            chunk.resize(serverReadChunkBytes);
            const std::size_t count = socket->read(std::span<char>(chunk));
            if (count == 0)
                break;
            std::vector<std::string> payloads = decoder.feed(std::string_view(chunk.data(), count));
            partial.store(decoder.holdsPartialFrame(), std::memory_order_relaxed);
            // A large request that keeps arriving is no stalled one: each full chunk of it sets the
            // deadline anew. A peer trickling a few bytes at a time never gets that far.
            restProgress += count;
            if (awaitingRest && decoder.holdsPartialFrame() && restProgress >= serverReadChunkBytes) {
                owner.stalled.started(key());
                restProgress = 0;
            }
            if (!payloads.empty()) {
                lastRequest.store(owner.requestsRead++, std::memory_order_relaxed);
                if (awaitingRest) {
                    owner.stalled.ended(key());
                    awaitingRest = false;
                }
            }
            requests = decode(payloads);
        } catch (const UnixSocket::SocketError&) {
            break;
        } catch (const IPCFraming::FrameTooLarge&) {
            // Nothing after an oversized header can be told apart: end the connection.
            break;
        }
        if (requests.empty())
            continue;
        {
            std::lock_guard guard(stateLock);
            running += requests.size();
            unanswered.fetch_add(requests.size(), std::memory_order_relaxed);
        }
        // All but the last read at once go to request threads, or run here when none is free
        // (and this connection reads no more until they end).
        for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
            auto request = std::make_shared<IPCRequest>(std::move(requests[i]));
            const bool handedOver = owner.pool.tryRun([this, &handler, request] {
                respond(handler, *request);
                finishOne();
            });
            owner.noteLoad(handedOver);
            if (!handedOver) {
                respond(handler, *request);
                finishOne();
            }
        }
        // The last runs here, with the socket watched meanwhile: a request arriving while it
        // runs hands the reading role to a request thread.
        owner.watch.watch(key(), socket->descriptor());
        const std::string frame = answer(handler, requests.back());
        // Unwatched before the answer goes out: the client's next request then finds this thread.
        const bool keepsReading = owner.watch.unwatch(key());
        send(frame);
        std::lock_guard guard(stateLock);
        --running;
        if (!keepsReading && !std::exchange(readingPending, false)) {
            // Another thread reads now; this connection may end once the lock is released.
            stateChanged.notify_all();
            return;
        }
    }
    if (awaitingRest) {
        owner.stalled.ended(key());
        awaitingRest = false;
    }
    std::lock_guard guard(stateLock);
    readingEnded = true;
    stateChanged.notify_all();
}

IPCServer::IPCServer(std::string path, Handler handler)
    : IPCServer(std::move(path), std::move(handler), Options()) {}

IPCServer::IPCServer(std::string path, Handler handler, Options options)
    : path_(std::move(path)),
      handler_(std::move(handler)),
      options_(std::move(options)),
      connections_(std::make_unique<Connections>(options_, handler_)) {}

IPCServer::~IPCServer() {
    stop();
    connections_->closeAll();
}

void IPCServer::start() {
    stop();
    createPrivateFolders(std::filesystem::path(path_).parent_path());
    std::shared_ptr<UnixSocket> listener = UnixSocket::listen(path_, listenBacklog);
    std::lock_guard guard(lock_);
    listener_ = listener;
    acceptThread_ = startThread([this, listener] {
        nameThread("ipc.accept");
        acceptLoop(listener);
    });
}

void IPCServer::stop() {
    std::shared_ptr<UnixSocket> listener;
    std::thread acceptThread;
    {
        std::lock_guard guard(lock_);
        listener = std::exchange(listener_, nullptr);
        acceptThread = std::move(acceptThread_);
    }
    if (listener)
        listener->shutdown();
    if (acceptThread.joinable())
        acceptThread.join();
    if (listener)
        listener->removeBoundFile();
}

void IPCServer::acceptLoop(std::shared_ptr<UnixSocket> listener) {
    while (std::shared_ptr<UnixSocket> connection = listener->accept()) {
        // A peer of another user is closed at once, without a byte.
        if (!connection->peerIsSameUser())
            continue;
        connections_->add(std::move(connection));
    }
}

}  // namespace clipmoor
