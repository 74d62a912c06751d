#pragma once
// The batching client of usage events: it keeps up to 200 events in memory and posts them as one
// JSON document to the analytics endpoint every 60 s (on the injected clock), as soon as 20 are
// waiting, at once for a crash or hang report, and when asked to flush.
//
// Threads: one worker owns the sending. enqueue, clearQueue and flush may be called from any
// thread; they hold the queue's lock only to change it, never across the network, so a caller is
// never blocked by a slow or held server. A failed batch of at most 99 events goes back in front of
// the queue for the next flush; a larger one is dropped, so memory stays bounded while the service
// is out of reach. Destroying the client cancels a send in flight and joins the worker.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/time/Clock.h"
#include "Telemetry/TelemetryConfig.h"
#include "Telemetry/TelemetryEvent.h"
#include "Telemetry/TelemetryTransport.h"

namespace clipmoor {

struct QueuedEvent {
    TelemetryEvent event;
    // When it was tracked.
    SystemTime timestamp;
};

class TelemetryClient {
  public:
    static constexpr std::size_t capacity = 200;
    static constexpr std::size_t batchSize = 20;
    static constexpr std::size_t largestKeptBatch = 99;
    static constexpr std::chrono::seconds interval{60};

    // The config must carry a non-empty key. The transport and clock outlive the client.
    TelemetryClient(TelemetryConfig config, TelemetryTransport& transport, const Clock& clock);
    ~TelemetryClient();
    TelemetryClient(const TelemetryClient&) = delete;
    TelemetryClient& operator=(const TelemetryClient&) = delete;

    // Appends the event; the oldest go when 200 are already waiting (never the new one). Returns at
    // once: a batch it triggers is sent by the worker.
    void enqueue(QueuedEvent event);
    // Drops what is waiting (the user switched telemetry off).
    void clearQueue();
    // Has the worker send what is waiting now and waits for that flush at most `limit` of the
    // clock's time; true when it was done in time (sent, or failed and kept or dropped).
    bool flush(std::chrono::milliseconds limit);

    std::size_t queued() const;

    // The request body: {"api_key": ..., "batch": [{"event", "properties", "timestamp"}...]}, compact,
    // each event's wire properties (those the common ones do not replace), then the common ones.
    std::string makeBody(const std::vector<QueuedEvent>& batch) const;

  private:
    void run();
    void sendWaiting(std::unique_lock<std::mutex>& lock);

    const TelemetryConfig config_;
    const JSONValue::Object common_;
    // The common properties as JSON members, "key":value joined with commas.
    std::string commonText_;
    TelemetryTransport& transport_;
    const Clock& clock_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::deque<QueuedEvent> queue_;
    bool batchDue_ = false;
    std::uint64_t flushesAsked_ = 0;
    std::uint64_t flushesDone_ = 0;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    // The first timed flush, counted from construction (not from when the worker runs).
    const std::chrono::nanoseconds nextTick_;
    std::thread worker_;
};

}  // namespace clipmoor
