// The app's telemetry sink: its three states (not started, log-only, sending), the user's switch,
// and a real batch request against a local HTTP server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCoreTesting/ManualClock.h"
#include "Telemetry/TelemetryService.h"
#include "TelemetryTesting/FakeTelemetryTransport.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::FakeTelemetryTransport;
using testing::ManualClock;
using testing::sampleConfig;
using testing::TemporaryFolder;

// Catches events sent or logged before start, a key of blanks taken as a key, and a log-only run that
// queues (and so sends) anything.
TEST(TelemetryService, NotStartedDropsAndWithoutKeyOnlyLogs) {
    TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    ManualClock clock;
    FakeTelemetryTransport transport;
    std::vector<std::string> lines;
    TelemetryService service(defaults, clock, [&](const std::string& line) { lines.push_back(line); });
    service.track(TelemetryEvent::flowReplayed(true));
    EXPECT_TRUE(lines.empty());

    TelemetryConfig blank = sampleConfig("   ");
    blank.apiKey = std::string();  // what the config reader makes of a key of blanks
    service.start(blank, transport);
    EXPECT_FALSE(service.isRunning());
    service.track(TelemetryEvent::flowReplayed(true));
    service.flush();
    TelemetryException failure;
    failure.area = "ipc";
    failure.type = "listen_failed";
    failure.message = "cannot listen on /home/me/.clipmoor.sock";
    service.track(TelemetryEvent::exception(failure));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"([analytics] flow_replayed {"success":true})");
    EXPECT_EQ(lines[1].find("/home/me"), std::string::npos)
        << "the public line must be redacted: " << lines[1];
    EXPECT_TRUE(transport.sent().empty());
}

// Catches events tracked while the switch is off, events queued before it went off still sent, and a
// switch that stays off after being turned on again.
TEST(TelemetryService, SwitchOffEmptiesTheQueue) {
    TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    ManualClock clock;
    FakeTelemetryTransport transport;
    TelemetryService service(defaults, clock, {});
    service.start(sampleConfig("cma_key0123456789"), transport);
    ASSERT_TRUE(service.isRunning());
    service.track(TelemetryEvent::projectCreated("ios"));
    service.setEnabled(false);
    EXPECT_EQ(defaults.boolean("TelemetryEnabled"), false);
    service.track(TelemetryEvent::projectCreated("macos"));
    service.setEnabled(true);
    service.track(TelemetryEvent::flowReplayed(false));
    service.flush();
    ASSERT_EQ(transport.sent().size(), 1u);
    EXPECT_EQ(transport.eventNames(0), std::vector<std::string>{"flow_replayed"});
}

// Catches a request that the service would not read (method, path, header, body keys), a redirect
// followed, and a refused answer taken as delivered: against a real server on 127.0.0.1.
TEST(TelemetryService, BatchRequestOnTheWire) {
    clipmoor::testing::LoopbackServer server;
    server.answer("/t/batch/", {200, "{\"status\":1}", {}});
    server.answer("/moved/batch/", {302, "", {"Location: " + server.url("/t/batch/")}});
    TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    ManualClock clock;
    HttpTelemetryTransport transport;
    {
        TelemetryService service(defaults, clock, {});
        service.start(sampleConfig("cma_key0123456789", server.url("/t")), transport);
        service.track(TelemetryEvent::appLaunched(true, "script"));
        service.flush();
    }
    const auto requests = server.requests("/t/batch/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_NE(requests[0].head.find("\r\ncontent-type: application/json"), std::string::npos)
        << requests[0].head;
    const JSONValue body = JSONValue::parse(requests[0].body);
    EXPECT_EQ(body.get("api_key")->stringValue(), "cma_key0123456789");
    const JSONValue& item = body.get("batch")->asArray()->at(0);
    EXPECT_EQ(item.get("event")->stringValue(), "app_launched");
    EXPECT_EQ(item.get("properties")->get("is_first")->boolValue(), true);
    EXPECT_EQ(item.get("properties")->get("$lib")->stringValue(), "clipmoor-linux");

    TelemetryClient client(sampleConfig("cma_key0123456789", server.url("/moved")), transport, clock);
    client.enqueue({TelemetryEvent::flowReplayed(true), clock.now()});
    ASSERT_TRUE(client.flush(20s));
    EXPECT_EQ(client.queued(), 1u) << "a redirect is not a delivery";
    EXPECT_EQ(server.hits("/t/batch/"), 1) << "the redirect was followed";
}

// Catches a key with its line break sent as read from a file, an unusable host taken over the
// built-in one, and a test override that could point the app at a host on the network.
TEST(TelemetryConfig, TestAnalyticsOnlyOnLoopback) {
    TelemetryConfig config = sampleConfig("k");
    EXPECT_FALSE(config.applyTestAnalytics(R"({"host":"https://analytics.example/t","key":"x"})"));
    EXPECT_FALSE(config.applyTestAnalytics(R"({"host":"http://127.0.0.1.evil.test/t","key":"x"})"));
    EXPECT_FALSE(config.applyTestAnalytics("not json"));
    EXPECT_EQ(config.host, "https://analytics.example/t");
    EXPECT_TRUE(config.applyTestAnalytics(R"({"host":"http://127.0.0.1:8123/t","key":" cma_x\n"})"));
    EXPECT_EQ(config.host, "http://127.0.0.1:8123/t");
    EXPECT_EQ(config.apiKey, "cma_x");
    EXPECT_EQ(config.batchURL(), "http://127.0.0.1:8123/t/batch/");
}

}  // namespace
}  // namespace clipmoor
