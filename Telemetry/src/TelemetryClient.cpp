/*
 * Collects events in memory and posts them in JSON batches from one worker thread, so a caller
 * that enqueues does not wait for the network. enqueue(), flush() and the destructor change
 * counters and flags under lock_ and wake run(), which decides when sendWaiting() takes the whole
 * queue. The lock is released only for the request itself, and a small batch that fails goes back
 * to the front of the queue. Events still queued at destruction are not sent, so flush() has to
 * come first if they matter.
 */
#include "Telemetry/TelemetryClient.h"

#include <algorithm>
#include <iterator>

#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/process/Threads.h"

namespace clipmoor {
namespace {

// Built once per client, so ids and versions must be settled in the config before construction.
JSONValue::Object commonProperties(const TelemetryConfig& config) {
    JSONValue::Object common;
    common["distinct_id"] = config.installID;
    common["$process_person_profile"] = false;
    common["$lib"] = "clipmoor-linux";
    common["$session_id"] = config.sessionID;
    common["$os"] = "Linux";
    common["app_version"] = config.appVersion;
    common["os_version"] = config.osVersion;
    return common;
}

}  // namespace

// common_ reads config_ after the parameter has been moved from, so config_ must be declared, and
// thereby initialized, before common_.
TelemetryClient::TelemetryClient(TelemetryConfig config, TelemetryTransport& transport, const Clock& clock)
    : config_(std::move(config)),
      common_(commonProperties(config_)),
      transport_(transport),
      clock_(clock),
      nextTick_(clock.monotonic() + interval) {
    for (const auto& [key, value] : common_) {
        // Yields "k1":v1,"k2":v2 with no outer braces and no trailing comma, the form makeBody()
        // appends as the end of each properties object.
        if (!commonText_.empty())
            commonText_ += ',';
        commonText_ += JSONValue(key).encode() + ':' + value.encode();
    }
    // Started last, because run() uses the members set up above as soon as the thread exists.
    worker_ = startThread([this] { run(); });
}

TelemetryClient::~TelemetryClient() {
    {
        // Set under the lock so the worker cannot check stopping_, miss the wake-up below and then
        // sleep until its next tick.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    // Reaches a request already under way through the transport's cancel argument; otherwise
    // join() could last as long as that request.
    cancel_ = true;
    wake_.notify_all();
    flushed_.notify_all();
    worker_.join();
}

void TelemetryClient::enqueue(QueuedEvent event) {
    // Read before the event is moved into the queue.
    const bool urgent = event.event.isUrgent();
    {
        std::lock_guard guard(lock_);
        // Drops the oldest events to make room for one. A returned batch can push the queue past
        // capacity, hence the difference: with a capacity of 100 and 103 waiting, 4 go and the new
        // event makes 100 again.
        if (queue_.size() >= capacity)
            queue_.erase(queue_.begin(),
                         queue_.begin() + static_cast<std::ptrdiff_t>(queue_.size() - capacity + 1));
        queue_.push_back(std::move(event));
        if (queue_.size() >= batchSize || urgent)
            batchDue_ = true;
        else
            return;
    }
    wake_.notify_all();
}

// batchDue_ may stay set; the worker then finds an empty queue and sends nothing.
void TelemetryClient::clearQueue() {
    std::lock_guard guard(lock_);
    queue_.clear();
}

// Takes a numbered ticket and waits until the worker has answered that number. True means a round
// has finished since the call, not that the service accepted the events; false means the limit
// passed or the client is stopping.
bool TelemetryClient::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    const std::uint64_t ticket = ++flushesAsked_;
    wake_.notify_all();
    const SystemTime deadline = clock_.now() + limit;
    while (flushesDone_ < ticket && !stopping_ && clock_.now() < deadline)
        clock_.waitUntil(lock, flushed_, deadline);
    return flushesDone_ >= ticket;
}

std::size_t TelemetryClient::queued() const {
    std::lock_guard guard(lock_);
    return queue_.size();
}

std::string TelemetryClient::makeBody(const std::vector<QueuedEvent>& batch) const {
    // Written piece by piece rather than as one document tree: a batch is built every flush, and the
    // common properties are the same for every event (encoded once, in the constructor).
    std::string body;
    // Only an estimate to save reallocations; a longer body still grows as needed.
    body.reserve(64 + batch.size() * (commonText_.size() + 256));
    body += "{\"api_key\":";
    // Needs a key to be present; TelemetryService creates a client only when there is a non-empty
    // one.
    body += JSONValue(*config_.apiKey).encode();
    body += ",\"batch\":[";
    bool firstItem = true;
    for (const QueuedEvent& queued : batch) {
        if (!firstItem)
            body += ',';
        firstItem = false;
        body += "{\"event\":";
        body += JSONValue(queued.event.name).encode();
        body += ",\"properties\":{";
        // Leaves a comma after each property, which is valid only because the never-empty
        // commonText_ follows: "tool":"x", and then "distinct_id":...
        const auto write = [&](const JSONValue::Object& properties) {
            for (const auto& [key, value] : properties) {
                // A common property replaces an event property of the same name.
                if (common_.contains(key))
                    continue;
                body += JSONValue(key).encode();
                body += ':';
                body += value.encode();
                body += ',';
            }
        };
        // An exception goes out in its redacted wire form, since its plain properties hold the
        // message as given.
        if (queued.event.exceptionRecord)
            write(queued.event.wireProperties(config_.home));
        else
            write(queued.event.properties);
        body += commonText_;
        body += "},\"timestamp\":\"";
        // The time of queueing, so a late or repeated batch still reports when the event happened.
        body += iso8601Milliseconds(queued.timestamp);
        body += "\"}";
    }
    body += "]}";
    return body;
}

void TelemetryClient::run() {
    std::unique_lock lock(lock_);
    auto nextTick = nextTick_;
    while (!stopping_) {
        const bool timed = clock_.monotonic() >= nextTick;
        if (batchDue_ || flushesAsked_ > flushesDone_ || timed) {
            // Remembered before sending, because the lock is open during the request. If ticket 4
            // arrives while round 3 is out, only 3 is marked done and the loop makes another round
            // for 4.
            const std::uint64_t answering = flushesAsked_;
            sendWaiting(lock);
            flushesDone_ = std::max(flushesDone_, answering);
            flushed_.notify_all();
            // The timer counts from the end of its own flush; a full batch or a crash does not move it.
            if (timed)
                nextTick = clock_.monotonic() + interval;
            // Checks everything again instead of waiting, since a wake-up sent during the request
            // found nobody waiting.
            continue;
        }
        clock_.waitUntilMonotonic(lock, wake_, nextTick);
    }
}

// Enters and leaves with the lock held, as run() expects on every path.
void TelemetryClient::sendWaiting(std::unique_lock<std::mutex>& lock) {
    batchDue_ = false;
    if (queue_.empty())
        return;
    std::vector<QueuedEvent> batch(std::make_move_iterator(queue_.begin()),
                                   std::make_move_iterator(queue_.end()));
    queue_.clear();
    std::string body;
    try {
        body = makeBody(batch);
    } catch (const std::exception&) {
        return;  // a batch that cannot be written is lost
    }
    lock.unlock();
    long status = 0;
    try {
        // A failure to get an answer becomes status 0, which falls outside 200 to 299 and is
        // handled like a refusal.
        status = transport_.send(config_.batchURL(), body, cancel_);
    } catch (const std::exception&) {
        status = 0;
    }
    lock.lock();
    if (status >= 200 && status <= 299)
        return;
    // Put in front so older events keep their place and are the first to be dropped when room runs
    // out. While stopping there is no later round to keep them for.
    if (batch.size() <= largestKeptBatch && !stopping_) {
        queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                      std::make_move_iterator(batch.end()));
        // What came in meanwhile may have asked for a batch that now includes this one.
        batchDue_ = false;
    }
}

}  // namespace clipmoor
