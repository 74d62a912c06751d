/*
 * Stands in for the network in tests that run a real worker thread. The worker calls send() while
 * the test thread scripts answers, holds requests and reads what arrived, with lock_ guarding the
 * shared lists. Each request is recorded before it is held or answered, so a test can hold(), wait
 * for the arrival, act while the request is pending and then release().
 */
#include "TelemetryTesting/FakeTelemetryTransport.h"

#include <chrono>
#include <stdexcept>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor::testing {

TelemetryConfig sampleConfig(std::optional<std::string> key, std::string host) {
    TelemetryConfig config;
    config.apiKey = std::move(key);
    config.host = std::move(host);
    config.appVersion = "1.4.0 (212)";
    config.osVersion = "Debian GNU/Linux 12 (bookworm)";
    config.installID = "install-1";
    config.sessionID = "session-1";
    config.home = "/home/me";
    return config;
}

long FakeTelemetryTransport::send(const std::string& url, const std::string& body,
                                  const std::atomic<bool>& cancel) {
    std::unique_lock lock(lock_);
    sent_.push_back({url, body});
    changed_.notify_all();
    // Looks again every 5 ms, because the owner of the cancel flag sets it without notifying
    // changed_.
    while (held_ && !cancel.load())
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    // Comes before an answer is taken, so a cancelled request does not use up a scripted one.
    if (cancel.load())
        throw std::runtime_error("cancelled");
    // With 503 and an empty answer scripted, the first request gets 503, the second throws, and
    // the third gets the fallback.
    std::optional<long> answer = fallback;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    if (!answer)
        throw std::runtime_error("no connection");
    return *answer;
}

void FakeTelemetryTransport::script(std::deque<std::optional<long>> answers) {
    std::lock_guard guard(lock_);
    answers_ = std::move(answers);
}

void FakeTelemetryTransport::hold() {
    std::lock_guard guard(lock_);
    held_ = true;
}

void FakeTelemetryTransport::release() {
    {
        std::lock_guard guard(lock_);
        held_ = false;
    }
    changed_.notify_all();
}

std::vector<FakeTelemetryTransport::Sent> FakeTelemetryTransport::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

// Counts all requests since construction, not those since the last call, and returns at once if
// enough have arrived.
bool FakeTelemetryTransport::waitForSends(std::size_t count) const {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_.size() >= count; });
}

// Throws for an index not yet sent, so wait for the request first. The body must have the shape
// makeBody() writes, as missing members are not checked.
std::vector<std::string> FakeTelemetryTransport::eventNames(std::size_t index) const {
    const JSONValue body = JSONValue::parse(sent().at(index).body);
    std::vector<std::string> names;
    for (const JSONValue& item : *body.get("batch")->asArray())
        names.push_back(*item.get("event")->stringValue());
    return names;
}

}  // namespace clipmoor::testing
