// The batching client on a scripted transport and a clock moved by hand: when batches leave, what
// they hold, and what happens to them when the service fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCoreTesting/ManualClock.h"
#include "Telemetry/TelemetryClient.h"
#include "TelemetryTesting/FakeTelemetryTransport.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::FakeTelemetryTransport;
using testing::ManualClock;
using testing::sampleConfig;

QueuedEvent numbered(int i, const ManualClock& clock) {
    return {TelemetryEvent::takeStarted(false, i), clock.now()};
}

std::vector<std::string> repeated(const std::string& name, std::size_t count) {
    return std::vector<std::string>(count, name);
}

TelemetryEvent crashOfKind(const std::string& kind) {
    TelemetryException x;
    x.kind = kind;
    x.area = kind;
    x.type = "signal_11";
    return TelemetryEvent::exception(x);
}

// Catches a batch sent before 20 events wait (or not at 20), a batch that leaves some behind, and
// a timer that does not fire 60 s after start.
TEST(TelemetryClient, BatchesAtTwentyAndEverySixtySeconds) {
    ManualClock clock;
    FakeTelemetryTransport transport;
    TelemetryClient client(sampleConfig(), transport, clock);
    for (int i = 0; i < 19; ++i)
        client.enqueue(numbered(i, clock));
    clock.advance(59s);
    EXPECT_TRUE(transport.sent().empty());
    client.enqueue(numbered(19, clock));
    ASSERT_TRUE(transport.waitForSends(1));
    EXPECT_EQ(transport.eventNames(0), repeated("take_started", 20));
    EXPECT_EQ(transport.sent()[0].url, "https://analytics.example/t/batch/");

    client.enqueue(numbered(20, clock));
    clock.advance(60s);
    ASSERT_TRUE(transport.waitForSends(2));
    EXPECT_EQ(transport.eventNames(1), repeated("take_started", 1));
}

// Catches a crash or hang report that waits for the batch (it may be the last thing this run sends)
// and an error report that does not.
TEST(TelemetryClient, CrashAndHangLeaveAtOnceErrorsWait) {
    ManualClock clock;
    FakeTelemetryTransport transport;
    TelemetryClient client(sampleConfig(), transport, clock);
    client.enqueue(numbered(1, clock));
    client.enqueue({crashOfKind("error"), clock.now()});
    EXPECT_TRUE(transport.sent().empty());
    client.enqueue({crashOfKind("hang"), clock.now()});
    ASSERT_TRUE(transport.waitForSends(1));
    EXPECT_EQ(transport.eventNames(0),
              (std::vector<std::string>{"take_started", "$exception", "$exception"}));
    client.enqueue({crashOfKind("crash"), clock.now()});
    ASSERT_TRUE(transport.waitForSends(2));
}

// Catches a failed batch that is lost (or re-sent behind newer events), a batch of 100 or more kept
// for ever, and a status outside 200..299 (or no answer) taken as delivered.
TEST(TelemetryClient, FailedBatchesGoBackInFrontUnlessLarge) {
    struct Case {
        const char* name;
        std::optional<long> answer;
        bool delivered;
    };
    for (const Case& c : {Case{"204", 204, true}, Case{"299", 299, true}, Case{"199", 199, false},
                          Case{"300", 300, false}, Case{"400", 400, false}, Case{"500", 500, false},
                          Case{"not HTTP", 0, false}, Case{"no answer", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        FakeTelemetryTransport transport;
        transport.fallback = c.answer;
        TelemetryClient client(sampleConfig(), transport, clock);
        // The 20th event starts a batch while the last ten arrive: a failed one goes back in front.
        for (int i = 0; i < 30; ++i)
            client.enqueue(numbered(i, clock));
        ASSERT_TRUE(client.flush(1s));
        EXPECT_EQ(client.queued(), c.delivered ? 0u : 30u);
        transport.fallback = 200;
        client.enqueue({TelemetryEvent::flowReplayed(true), clock.now()});
        ASSERT_TRUE(client.flush(1s));
        const std::size_t last = transport.sent().size() - 1;
        if (!c.delivered) {
            std::vector<std::string> expected = repeated("take_started", 30);
            expected.push_back("flow_replayed");
            EXPECT_EQ(transport.eventNames(last), expected);
        }
        EXPECT_EQ(client.queued(), 0u);
    }

    ManualClock clock;
    FakeTelemetryTransport transport;
    transport.fallback = 500;
    TelemetryClient client(sampleConfig(), transport, clock);
    transport.hold();
    client.enqueue({crashOfKind("crash"), clock.now()});
    ASSERT_TRUE(transport.waitForSends(1));
    // While the first batch is out, 120 more arrive; the queue keeps the newest 200 at most.
    for (int i = 0; i < 120; ++i)
        client.enqueue(numbered(i, clock));
    transport.release();
    ASSERT_TRUE(client.flush(1s));
    EXPECT_EQ(client.queued(), 0u) << "a failed batch of 121 must be dropped";
    EXPECT_EQ(transport.eventNames(1).size(), 121u);
}

// Catches a queue that grows without bound while the service is out of reach, and a full queue that
// drops the newest event instead of the oldest.
TEST(TelemetryClient, QueueKeepsTheNewest200) {
    ManualClock clock;
    FakeTelemetryTransport transport;
    transport.hold();
    TelemetryClient client(sampleConfig(), transport, clock);
    client.enqueue({crashOfKind("crash"), clock.now()});
    ASSERT_TRUE(transport.waitForSends(1));
    for (int i = 0; i < 250; ++i)
        client.enqueue(numbered(i, clock));
    EXPECT_EQ(client.queued(), 200u);
    transport.release();
    ASSERT_TRUE(client.flush(1s));
    const JSONValue body = JSONValue::parse(transport.sent().back().body);
    const auto& batch = *body.get("batch")->asArray();
    ASSERT_EQ(batch.size(), 200u);
    EXPECT_EQ(batch.front().get("properties")->get("take_in_session")->intValue(), 50);
    EXPECT_EQ(batch.back().get("properties")->get("take_in_session")->intValue(), 249);
}

// Catches a body whose keys or common properties differ from what the service reads, an event
// property that overrides a common one, and a time stamp without milliseconds or zone.
TEST(TelemetryClient, BodyShape) {
    ManualClock clock(SystemTime(std::chrono::milliseconds(1765930000123)));
    FakeTelemetryTransport transport;
    TelemetryClient client(sampleConfig(), transport, clock);
    TelemetryEvent event = TelemetryEvent::projectCreated("macos");
    event.properties["$os"] = "macOS";
    const std::string body = client.makeBody({{event, clock.now()}});
    EXPECT_EQ(
        body,
        R"j({"api_key":"cma_testkey0123456789","batch":[{"event":"project_created","properties":{)j"
        R"j("platform":"macos",)j"
        R"j("$lib":"clipmoor-linux","$os":"Linux","$process_person_profile":false,"$session_id":"session-1",)j"
        R"j("app_version":"1.4.0 (212)","distinct_id":"install-1",)j"
        R"j("os_version":"Debian GNU/Linux 12 (bookworm)"},"timestamp":"2025-12-17T00:06:40.123Z"}]})j");
    const JSONValue two = JSONValue::parse(client.makeBody({{event, clock.now()}, {event, clock.now()}}));
    EXPECT_EQ(two.get("batch")->asArray()->size(), 2u);
}

// Catches events queued before the switch went off being sent later, and a flush at quit that waits
// for a held server beyond its limit.
TEST(TelemetryClient, ClearAndBoundedFlush) {
    ManualClock clock;
    FakeTelemetryTransport transport;
    TelemetryClient client(sampleConfig(), transport, clock);
    for (int i = 0; i < 5; ++i)
        client.enqueue(numbered(i, clock));
    client.clearQueue();
    ASSERT_TRUE(client.flush(1s));
    EXPECT_TRUE(transport.sent().empty());

    transport.hold();
    client.enqueue(numbered(1, clock));
    clock.passWaits(3s);
    EXPECT_FALSE(client.flush(3s));
    // Destroying the client with the request still held cancels it.
}

}  // namespace
}  // namespace clipmoor
