#pragma once
// What holds an update back: the count of agent tool calls in flight, and the snapshot of
// everything that may be running, with the rule that names the first reason to wait.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class ToolCallCounter {
  public:
    // The clock outlives the counter.
    explicit ToolCallCounter(const Clock& clock);

    // Counts the call unless it is "update_status" or a reserved name beginning with "_".
    // Exactly one end() follows every begin() that returned true.
    bool begin(std::string_view tool);
    void end();

    struct Reading {
        std::int64_t inFlight = 0;
        std::optional<SystemTime> last;
    };
    Reading read() const;

    SystemTime now() const { return clock_.now(); }

  private:
    const Clock& clock_;
    mutable std::mutex lock_;
    std::int64_t inFlight_ = 0;
    std::optional<SystemTime> last_;
};

struct ActivitySnapshot {
    bool takeRecording = false;
    bool sessionOpen = false;
    std::int64_t toolCallsInFlight = 0;
    std::int64_t exportsRunning = 0;
    std::optional<double> secondsSinceLastToolCall;
    bool appIsActive = false;
    double userIdleSeconds = 0;
    double waitingFor = 0;

    // Nothing running, nobody there.
    static ActivitySnapshot idle();

    // The first reason to hold an installation back, or none.
    std::optional<std::string> waitReason() const;

    friend bool operator==(const ActivitySnapshot&, const ActivitySnapshot&) = default;
};

// One call as the activity monitor sees it.
struct ToolActivity {
    enum class Kind { started, finished };
    Kind kind = Kind::started;
    std::string tool;
    JSONValue arguments;
    std::optional<JSONValue> result;
    std::optional<std::string> error;  // the hint of a failed call
};

}  // namespace clipmoor
