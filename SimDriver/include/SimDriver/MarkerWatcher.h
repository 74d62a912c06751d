#pragma once
// Watches the standard error of the simulator's screen recording for the text that announces the
// recording has begun, and remembers the host time of the read that completed it: that moment is the
// take's time origin. The text is searched as raw bytes, so a chunk boundary inside the marker or
// inside any multi-byte character never hides it; only the error tail is decoded (lossily).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace clipmoor {

class MarkerWatcher {
  public:
    static constexpr std::string_view marker = "Recording started";
    // Bytes kept for the error tail; older bytes are dropped once the marker has been looked for.
    static constexpr std::size_t maxKeptBytes = 1 << 20;

    // A chunk of standard error read at `hostNs`. Safe from any thread.
    void append(std::string_view bytes, std::uint64_t hostNs);
    // The stamp, waiting up to `timeoutSeconds` (monotonic); none when the time passes first. A
    // time-out of zero or less answers none at once.
    std::optional<std::uint64_t> wait(double timeoutSeconds);
    std::optional<std::uint64_t> stamp() const;
    // The last `characters` characters received, invalid bytes shown as U+FFFD.
    std::string tail(std::size_t characters) const;

  private:
    mutable std::mutex lock_;
    std::condition_variable stamped_;
    std::string bytes_;
    std::optional<std::uint64_t> stamp_;
};

}  // namespace clipmoor
