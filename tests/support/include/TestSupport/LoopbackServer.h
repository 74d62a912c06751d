/*
 * Runs a small HTTP responder inside the test process. The constructor binds the socket and starts
 * one accepting thread, which hands each connection to a worker thread of its own, so a held
 * request doesn't block the others. A worker reads the request, records it, waits while its path
 * is held, then sends the answer and closes the connection. Test threads and workers share the
 * maps under one mutex, and one condition variable signals new hits, releases and shutdown.
 */
#pragma once
// The one HTTP server of the tests: HTTP/1.0 on 127.0.0.1 and a free port. Each path answers a
// given status, headers and body (anything else 404), counts its requests and keeps each one's
// head and body, and a held path keeps its caller waiting until released (a server that never answers).
// Header-only: the tests that use it link their own threads.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace clipmoor::testing {

class LoopbackServer {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;
    };

    // A request as it arrived: the head (request line and header lines) and the body.
    struct Request {
        std::string method;
        std::string head;
        std::string body;
    };

    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname writes the
    // chosen one back for url(). The thread starts last, when the socket is listening and the port
    // is known.
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters: the flag is set under the lock and held workers are woken, then shutdown
    // makes the blocked accept4 fail so that the accepting thread sees the flag and ends. Once it
    // is joined no worker can be added, so the list can be walked and joined.
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            held_.clear();
        }
        changed_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        for (auto& worker : workers_)
            worker.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Replaces an earlier answer for the path. A worker looks the answer up after its hold ends,
    // so one set while the request is held is the one sent.
    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    // 200 with the body.
    void serve(const std::string& path, std::string body) { answer(path, Answer{200, std::move(body), {}}); }
    // Held requests are still counted and recorded, so a test can hold a path, use waitForHits to
    // learn that the caller has arrived, and then release it.
    void hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_[path] = true;
    }
    void release(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(path);
        }
        changed_.notify_all();
    }
    // The lookup inserts a zero for a path not requested yet, which is why this isn't const.
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    std::vector<Request> requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        return requests_[path];
    }
    // Blocks without a time limit until the count is reached; each recorded request wakes it to
    // look again.
    void waitForHits(const std::string& path, int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return hits_[path] >= count; });
    }

  private:
    void acceptLoop() {
        while (true) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                continue;
            }
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::string request;
        char chunk[4096];
        // A request may arrive in pieces, so reading goes on until the blank line that ends the
        // head, or until the peer closes or an error occurs.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count <= 0)
                break;
            request.append(chunk, static_cast<std::size_t>(count));
        }
        const std::size_t headEnd = request.find("\r\n\r\n");
        std::string head = request.substr(0, headEnd);
        // The last read may already hold part of the body. With Content-Length 5 and "he" after
        // the blank line, body starts with 2 bytes and the loop below fetches the other 3.
        std::string body = headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
        const std::size_t length = contentLength(head);
        while (body.size() < length) {
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count <= 0)
                break;
            body.append(chunk, static_cast<std::size_t>(count));
        }
        // Takes the first two words of the request line: "GET /a HTTP/1.0" gives "GET" and "/a". A
        // query string stays part of the path and so of the map key.
        std::istringstream line(request);
        std::string method, path;
        line >> method >> path;
        Answer reply{404, "", {}};
        {
            std::unique_lock lock(mutex_);
            // Count and record change under the same lock, so a test that returns from waitForHits
            // finds the request in requests() too.
            ++hits_[path];
            requests_[path].push_back(Request{method, std::move(head), std::move(body)});
            changed_.notify_all();
            changed_.wait(lock, [&] { return stopping_ || !held_.contains(path); });
            if (auto found = answers_.find(path); found != answers_.end())
                reply = found->second;
        }
        std::string text = "HTTP/1.0 " + std::to_string(reply.status) +
                           " Answer\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
        for (const auto& header : reply.headers)
            text += header + "\r\n";
        text += "\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < text.size()) {
            // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a caller
            // that hung up into an error return instead of a SIGPIPE that would end the test
            // program.
            const ssize_t count = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += static_cast<std::size_t>(count);
        }
        ::close(client);
    }

    // The Content-Length header's value (any case); 0 without one.
    static std::size_t contentLength(const std::string& head) {
        std::string lower = head;
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // The leading line break keeps a longer name such as "X-Content-Length" from matching. The
        // 17 skipped below is 2 for the break and 15 for "content-length:"; strtoull passes over
        // the space and stops at the line end.
        const std::size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos)
            return 0;
        return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Answer> answers_;
    std::map<std::string, bool> held_;
    std::map<std::string, int> hits_;
    std::map<std::string, std::vector<Request>> requests_;
    // Needs no lock: the accepting thread alone appends, and the destructor reads it after joining
    // that thread.
    std::vector<std::thread> workers_;
    std::thread thread_;
};

}  // namespace clipmoor::testing
