#include "IPC/IPCServer.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <system_error>
#include <utility>

#include "DemoCore/text/Excerpt.h"
#include "FileSystem.h"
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
    // Released by the serving thread once it and its requests are done, which closes the
    // descriptor; the lock lets the server shut down connections meanwhile.
    std::shared_ptr<UnixSocket> socket;
    std::mutex socketLock;
    std::optional<std::int32_t> peerPid;
    std::mutex writeLock;
    std::thread thread;
    std::atomic<bool> finished{false};
    // Requests of this connection handed to request threads and not yet answered.
    std::mutex runningLock;
    std::condition_variable runningChanged;
    std::size_t running = 0;

    void send(const std::string& frame) {
        std::lock_guard guard(writeLock);
        try {
            socket->write(frame);
        } catch (const UnixSocket::SocketError&) {
            // The client has gone; its answer has nobody to reach.
        }
    }

    void respond(const Handler& handler, const IPCRequest& request) {
        IPCResponse response;
        try {
            response = handler(request);
        } catch (...) {
            response = IPCResponse(request.id, ToolError::fromCurrentException());
        }
        // The client matches on the id; a response under another id would leave its call waiting.
        response.id = request.id;
        send(responseFrame(response, request.tool));
    }

    void serve(const Handler& handler, Connections& owner);

    void finishOne() {
        std::lock_guard guard(runningLock);
        --running;
        runningChanged.notify_all();
    }

    void shutdown() {
        std::lock_guard guard(socketLock);
        if (socket)
            socket->shutdown();
    }
};

struct IPCServer::Connections {
    explicit Connections(const Options& options) : options(options), pool(options.maxRequestThreads) {}

    const Options& options;
    // Declared before the connections it serves, so it is destroyed after them.
    RequestPool pool;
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
                " request threads are busy; further requests run on their connection's thread");
        }
    }

    void add(std::shared_ptr<UnixSocket> socket, const Handler& handler) {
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
            connection.thread = std::thread([this, &connection, &handler] {
                nameThread("ipc.client");
                connection.serve(handler, *this);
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

void IPCServer::Connection::serve(const Handler& handler, Connections& owner) {
    IPCFraming::Decoder decoder;
    for (;;) {
        std::vector<std::string> payloads;
        try {
            std::string bytes = socket->read(readChunkBytes);
            if (bytes.empty())
                break;
            payloads = decoder.feed(bytes);
        } catch (const UnixSocket::SocketError&) {
            break;
        } catch (const IPCFraming::FrameTooLarge&) {
            // Nothing after an oversized header can be told apart: end the connection.
            break;
        }
        for (const std::string& payload : payloads) {
            auto request = std::make_shared<IPCRequest>();
            try {
                *request = json::decodeText<IPCRequest>(payload);
            } catch (const JSONDecodingError& error) {
                if (auto id = payloadId(payload)) {
                    send(responseFrame(IPCResponse(*id, ToolError(std::string(codes::badRequest),
                                                                  "The request could not be read: " +
                                                                      excerpt(error.what(), 1000))),
                                       "an unreadable request"));
                }
                continue;
            }
            request->helperPid = peerPid;
            {
                std::lock_guard guard(runningLock);
                ++running;
            }
            const bool handedOver = owner.pool.tryRun([this, &handler, request] {
                respond(handler, *request);
                finishOne();
            });
            owner.noteLoad(handedOver);
            if (!handedOver) {
                // Every request thread is busy: answer on this one rather than not at all.
                respond(handler, *request);
                finishOne();
            }
        }
    }
    {
        std::unique_lock guard(runningLock);
        runningChanged.wait(guard, [this] { return running == 0; });
    }
    std::lock_guard guard(socketLock);
    socket.reset();
}

IPCServer::IPCServer(std::string path, Handler handler)
    : IPCServer(std::move(path), std::move(handler), Options()) {}

IPCServer::IPCServer(std::string path, Handler handler, Options options)
    : path_(std::move(path)),
      handler_(std::move(handler)),
      options_(std::move(options)),
      connections_(std::make_unique<Connections>(options_)) {}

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
        connections_->add(std::move(connection), handler_);
    }
}

}  // namespace clipmoor
