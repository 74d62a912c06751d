#include "Telemetry/TelemetryClient.h"

#include <algorithm>
#include <iterator>

#include "DemoCore/documents/ISO8601.h"

namespace clipmoor {
namespace {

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

TelemetryClient::TelemetryClient(TelemetryConfig config, TelemetryTransport& transport, const Clock& clock)
    : config_(std::move(config)),
      common_(commonProperties(config_)),
      transport_(transport),
      clock_(clock),
      nextTick_(clock.monotonic() + interval) {
    worker_ = std::thread([this] { run(); });
}

TelemetryClient::~TelemetryClient() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    cancel_ = true;
    wake_.notify_all();
    flushed_.notify_all();
    worker_.join();
}

void TelemetryClient::enqueue(QueuedEvent event) {
    const bool urgent = event.event.isUrgent();
    {
        std::lock_guard guard(lock_);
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

void TelemetryClient::clearQueue() {
    std::lock_guard guard(lock_);
    queue_.clear();
}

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
    JSONValue::Array items;
    items.reserve(batch.size());
    for (const QueuedEvent& queued : batch) {
        JSONValue::Object properties = queued.event.wireProperties(config_.home);
        for (const auto& [key, value] : common_)
            properties.insert_or_assign(key, value);
        JSONValue::Object item;
        item["event"] = queued.event.name;
        item["properties"] = std::move(properties);
        item["timestamp"] = iso8601Milliseconds(queued.timestamp);
        items.emplace_back(std::move(item));
    }
    JSONValue::Object body;
    body["api_key"] = *config_.apiKey;
    body["batch"] = std::move(items);
    return JSONValue(std::move(body)).encode();
}

void TelemetryClient::run() {
    std::unique_lock lock(lock_);
    auto nextTick = nextTick_;
    while (!stopping_) {
        const bool timed = clock_.monotonic() >= nextTick;
        if (batchDue_ || flushesAsked_ > flushesDone_ || timed) {
            const std::uint64_t answering = flushesAsked_;
            sendWaiting(lock);
            flushesDone_ = std::max(flushesDone_, answering);
            flushed_.notify_all();
            // The timer counts from the end of its own flush; a full batch or a crash does not move it.
            if (timed)
                nextTick = clock_.monotonic() + interval;
            continue;
        }
        clock_.waitUntilMonotonic(lock, wake_, nextTick);
    }
}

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
        status = transport_.send(config_.batchURL(), body, cancel_);
    } catch (const std::exception&) {
        status = 0;
    }
    lock.lock();
    if (status >= 200 && status <= 299)
        return;
    if (batch.size() <= largestKeptBatch && !stopping_) {
        queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                      std::make_move_iterator(batch.end()));
        // What came in meanwhile may have asked for a batch that now includes this one.
        batchDue_ = false;
    }
}

}  // namespace clipmoor
