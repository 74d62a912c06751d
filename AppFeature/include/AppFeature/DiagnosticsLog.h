#pragma once
// The app's in-memory diagnostics log: the last 300 lines, each stamped with the UTC time and at
// most about 2,000 bytes long, that problem reports attach. Lines may carry on-screen text or typed
// values (a tool's hint), so every line passes the masker before it is kept or written anywhere.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class DiagnosticsLog {
  public:
    // Replaces private text (addresses, numbers, keys) in a line.
    using Masker = std::function<std::string(const std::string&)>;
    // Where each masked message goes besides the ring (the system log; standard error in the app).
    using Sink = std::function<void(const std::string&)>;

    static constexpr std::size_t capacity = 300;
    // A longer message is kept as an excerpt of this many bytes, its length noted.
    static constexpr std::size_t maxLineBytes = 2000;
    // The masker sees at most this much of a message, so its scan stays bounded.
    static constexpr std::size_t maskedPrefixBytes = 64 * 1024;

    // The clock stamps each line; it outlives the log.
    DiagnosticsLog(Masker masker, Sink sink, const Clock& clock);

    // Every match of the sensitive-text scanner replaced by "[redacted]": the app's masker.
    static std::string maskSensitive(const std::string& line);

    void log(const std::string& message);
    std::vector<std::string> recent() const;

  private:
    Masker masker_;
    Sink sink_;
    const Clock& clock_;
    mutable std::mutex lock_;
    std::deque<std::string> lines_;
};

}  // namespace clipmoor
