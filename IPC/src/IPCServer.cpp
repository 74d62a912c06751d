#include "IPC/IPCServer.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "DemoCore/text/Excerpt.h"
#include "FileSystem.h"
#include "ReadWatch.h"
#include "RequestPool.h"

namespace clipmoor {
namespace {

constexpr std::size_t readChunkBytes = 65536;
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
    // Only the thread that holds the reading role touches it; the role passes under stateLock.
    IPCFraming::Decoder decoder;
    std::string chunk;
    std::mutex stateLock;
    std::condition_variable stateChanged;
    // Requests of this connection read and not yet answered.
    std::size_t running = 0;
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
        return responseFrame(response, request.tool);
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
};

struct IPCServer::Connections {
    explicit Connections(const Options& options, const Handler& handler)
        : options(options),
          handler(handler),
          pool(options.maxRequestThreads),
          watch([this](std::uint64_t key) { readable(key); }) {}

    const Options& options;
    const Handler& handler;
    // Declared before the connections they serve, so they are destroyed after them.
    RequestPool pool;
    ReadWatch watch;
    std::mutex lock;
    std::list<Connection> live;
    bool refusing = false;
    std::atomic<bool> saturated{false};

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
        Connection& connection = *reinterpret_cast<Connection*>(static_cast<std::uintptr_t>(key));
        std::lock_guard guard(connection.stateLock);
        const bool handedOver = pool.tryRun([this, &connection] { connection.readAndRun(handler, *this); });
        noteLoad(handedOver);
        if (!handedOver)
            connection.readingPending = true;
    }

    void add(std::shared_ptr<UnixSocket> socket) {
        std::lock_guard guard(lock);
        live.remove_if([](Connection& connection) {
            if (!connection.finished)
                return false;
            connection.thread.join();
            return true;
        });
        if (live.size() >= options.maxConnections) {
            // Closed unread when `socket` goes; told once each time the bound is reached.
            if (!refusing)
                log("IPC: " + std::to_string(options.maxConnections) +
                    " connections are open; new connections are refused until one closes");
            refusing = true;
            return;
        }
        refusing = false;
        Connection& connection = live.emplace_back();
        connection.socket = std::move(socket);
        connection.peerPid = connection.socket->peerPID();
        try {
            connection.thread = std::thread([this, &connection] {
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
            chunk.resize(readChunkBytes);
            const std::size_t count = socket->read(std::span<char>(chunk));
            if (count == 0)
                break;
            requests = decode(decoder.feed(std::string_view(chunk.data(), count)));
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
        const bool watched = owner.watch.watch(key(), socket->descriptor());
        const std::string frame = answer(handler, requests.back());
        // Unwatched before the answer goes out: the client's next request then finds this thread.
        const bool keepsReading = !watched || owner.watch.unwatch(key());
        send(frame);
        std::lock_guard guard(stateLock);
        --running;
        if (!keepsReading && !std::exchange(readingPending, false)) {
            // Another thread reads now; this connection may end once the lock is released.
            stateChanged.notify_all();
            return;
        }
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
    acceptThread_ = std::thread([this, listener] {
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
