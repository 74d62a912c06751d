#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/HealthProbe.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

// A one-purpose HTTP server on 127.0.0.1: answers every request with one status line, or (silent)
// reads the request and never answers.
class LocalServer {
  public:
    explicit LocalServer(int status, bool silent = false) : status_(status), silent_(silent) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        }
        port_ = ntohs(address.sin_port);
        if (::pipe2(stop_, O_CLOEXEC) != 0)
            ADD_FAILURE() << "no pipe";
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalServer() {
        char byte = 0;
        (void)!::write(stop_[1], &byte, 1);
        thread_.join();
        for (int fd : held_)
            ::close(fd);
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    std::string url(const std::string& path = "/healthz") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

  private:
    void serve() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++requests_;
            if (silent_) {
                held_.push_back(client);
                continue;
            }
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            std::string response = "HTTP/1.1 " + std::to_string(status_) +
                                   " Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int status_;
    bool silent_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    unsigned short port_ = 0;
    std::atomic<int> requests_{0};
    std::vector<int> held_;
    std::thread thread_;
};

// A loopback port with nobody listening.
unsigned short closedPort() {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Catches a 4xx taken as "down", a 5xx taken as "up", and the status boundary off by one.
TEST(HealthProbeTests, StatusBelow500MeansTheServiceAnswers) {
    struct Case {
        int status;
        bool answers;
    };
    for (const Case& c :
         std::vector<Case>{{200, true}, {404, true}, {499, true}, {500, false}, {503, false}}) {
        SCOPED_TRACE(c.status);
        LocalServer server(c.status);
        EXPECT_EQ(HealthProbe::answers(server.url(), 2s), c.answers);
        EXPECT_EQ(server.requests(), 1);
    }
}

// Catches a refused connection or a server that never answers taken as "up", and a probe that
// waits past its time-out.
TEST(HealthProbeTests, RefusedAndSilentServersDoNotAnswer) {
    EXPECT_FALSE(HealthProbe::answers("http://127.0.0.1:" + std::to_string(closedPort()) + "/healthz", 2s));
    LocalServer silent(200, true);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(HealthProbe::answers(silent.url(), 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// Catches plain http (or another protocol) allowed beyond the loopback test servers.
TEST(HealthProbeTests, OnlyHTTPSLeavesTheMachine) {
    LocalServer server(200);
    EXPECT_FALSE(HealthProbe::answers("ftp://127.0.0.1:" + std::to_string(closedPort()) + "/healthz", 1s));
    EXPECT_FALSE(HealthProbe::answers("http://localhost.invalid/healthz", 1s));
    EXPECT_FALSE(HealthProbe::answers("not a url", 1s));
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(HealthProbe::serviceURL("api.example.test"), "https://api.example.test/healthz");
}

// Catches a doctor run that drops the connection row or lets it fail the report.
TEST(HealthProbeTests, DoctorRunEndsWithTheConnectionRow) {
    LocalServer down(503);
    EnvironmentChecks checks(
        EnvironmentChecks::defaultRun, OSVersion{26, 0, 0}, {}, {},
        [](const std::string&) { return std::optional<std::int64_t>(); },
        [url = down.url()] { return HealthProbe::answers(url, 2s); });
    checks.host = HostSystem::macOS(OSVersion{26, 0, 0});
    std::vector<DoctorCheck> rows = checks.run(false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].id, "network");
    EXPECT_EQ(rows[2].status, DoctorCheck::Status::warn);
    EXPECT_EQ(rows[2].error->code, "network_unreachable");
}

}  // namespace
}  // namespace clipmoor
