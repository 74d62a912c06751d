#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/HealthProbe.h"
#include "TestSupport/LoopbackServer.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

using testing::LoopbackServer;

const std::string healthz = "/healthz";

// A server answering every probe with one status.
struct StatusServer : LoopbackServer {
    explicit StatusServer(int status) { answer(healthz, {status, "ok", {}}); }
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
        StatusServer server(c.status);
        EXPECT_EQ(HealthProbe::answers(server.url(healthz), 2s), c.answers);
        EXPECT_EQ(server.hits(healthz), 1);
    }
}

// Catches a refused connection or a server that never answers taken as "up", and a probe that
// waits past its time-out.
TEST(HealthProbeTests, RefusedAndSilentServersDoNotAnswer) {
    EXPECT_FALSE(HealthProbe::answers("http://127.0.0.1:" + std::to_string(closedPort()) + "/healthz", 2s));
    StatusServer silent(200);
    silent.hold(healthz);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(HealthProbe::answers(silent.url(healthz), 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// Catches plain http (or another protocol) allowed beyond the loopback test servers.
TEST(HealthProbeTests, OnlyHTTPSLeavesTheMachine) {
    StatusServer server(200);
    EXPECT_FALSE(HealthProbe::answers("ftp://127.0.0.1:" + std::to_string(closedPort()) + "/healthz", 1s));
    EXPECT_FALSE(HealthProbe::answers("http://localhost.invalid/healthz", 1s));
    EXPECT_FALSE(HealthProbe::answers("not a url", 1s));
    EXPECT_EQ(server.hits(healthz), 0);
    EXPECT_EQ(HealthProbe::serviceURL("api.example.test"), "https://api.example.test/healthz");
}

// Catches a doctor run that drops the connection row or lets it fail the report.
TEST(HealthProbeTests, DoctorRunEndsWithTheConnectionRow) {
    StatusServer down(503);
    EnvironmentChecks checks(
        EnvironmentChecks::defaultRun, OSVersion{26, 0, 0}, {}, {},
        [](const std::string&) { return std::optional<std::int64_t>(); },
        [url = down.url(healthz)] { return HealthProbe::answers(url, 2s); });
    checks.host = HostSystem::macOS(OSVersion{26, 0, 0});
    std::vector<DoctorCheck> rows = checks.run(EnvironmentChecks::IOSRows::none);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].id, "network");
    EXPECT_EQ(rows[2].status, DoctorCheck::Status::warn);
    EXPECT_EQ(rows[2].error->code, "network_unreachable");
}

}  // namespace
}  // namespace clipmoor
