#pragma once
// The listening end of the channel, run by the app. One thread accepts and one thread per
// connection starts reading it. The thread that reads a request runs it and answers, then reads on,
// so a client calling one request at a time never waits for a hand-over between threads. Once it
// has run a millisecond or two, the socket is watched: a further request arriving meanwhile passes
// the reading to one of a bounded set of request threads kept for reuse, so a long tool call does
// not hold up the next request while a request thread is free; with every request thread busy, the
// next request is read once the connection's running request ends.
// Responses go out in the order the handler finishes them, each frame written whole under the
// connection's write lock.
//
// A local peer must not be able to lock others out. A connection that has sent part of a frame and
// not its rest within a time limit (5 s) is closed. At the bound on connections, a new connection
// closes one that runs no request: one waiting for the rest of a frame first, else the one whose
// last request is oldest; its reading ends, a request it had already sent is still answered. Only
// while every connection runs a request is a new one closed at once, unread. Both are logged.
//
// Only peers running as this user are served. Every request read gets an answer: one that cannot
// be read but names its id is answered with "bad_request", a response that cannot be sent (NaN,
// larger than a frame may be, a handler that threw) with an error for that id.

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "DemoCore/time/Clock.h"
#include "IPC/IPCMessages.h"
#include "IPC/UnixSocket.h"

namespace clipmoor {

class IPCServer {
  public:
    // Called from many threads at once; answers every request with a response of the same id.
    using Handler = std::function<IPCResponse(IPCRequest)>;

    struct Options {
        // Connections served at once.
        std::size_t maxConnections = 64;
        // Requests running at once on request threads.
        std::size_t maxRequestThreads = 32;
        // Where refusals and saturation are told; called from the server's threads.
        std::function<void(const std::string&)> log;
        // Times the wait for the rest of a frame; the system's clock when none. Must outlive the
        // server.
        const Clock* clock = nullptr;
        // How long the rest of a frame is waited for before the connection is closed.
        std::chrono::nanoseconds partialFrameLimit = std::chrono::seconds(5);
    };

    IPCServer(std::string path, Handler handler);
    IPCServer(std::string path, Handler handler, Options options);
    // Stops, ends every connection and waits for the requests still in the handler.
    ~IPCServer();
    IPCServer(const IPCServer&) = delete;
    IPCServer& operator=(const IPCServer&) = delete;

    // Creates the socket's folder (mode 0700) and listens. Throws std::filesystem::filesystem_error
    // or UnixSocket::SocketError ("listen <path>" with EADDRINUSE when another live server has
    // the path).
    void start();

    // Stops accepting and removes the socket file this server bound (never another server's).
    // Connections already accepted are served until their clients close them.
    void stop();

  private:
    struct Connection;
    struct Connections;

    void acceptLoop(std::shared_ptr<UnixSocket> listener);

    std::string path_;
    Handler handler_;
    Options options_;
    std::mutex lock_;  // guards listener_ and acceptThread_
    std::shared_ptr<UnixSocket> listener_;
    std::thread acceptThread_;
    std::unique_ptr<Connections> connections_;
};

}  // namespace clipmoor
