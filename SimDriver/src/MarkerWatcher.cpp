/*
 * Gathers a byte stream and records the host time of the append that completes a marker text, so
 * one thread can feed bytes while another waits. The buffer and the stamp share one mutex, and
 * append wakes waiters through the condition variable.
 */
#include "SimDriver/MarkerWatcher.h"

#include <chrono>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {

void MarkerWatcher::append(std::string_view bytes, std::uint64_t hostNs) {
    if (bytes.empty())
        return;
    std::lock_guard<std::mutex> hold(lock_);
    // Only the new bytes and the marker's length before them can complete the marker.
    const std::size_t from = bytes_.size() >= marker.size() - 1 ? bytes_.size() - (marker.size() - 1) : 0;
    bytes_.append(bytes);
    // The first sighting wins: once stamp_ is set the search is skipped and later markers leave
    // the time alone.
    if (!stamp_ && bytes_.find(marker, from) != std::string::npos) {
        stamp_ = hostNs;
        stamped_.notify_all();
    }
    // Trimming runs after the search, so a marker in a large append is seen before its bytes go.
    // Cutting to half the cap leaves room for many appends before the next erase.
    if (bytes_.size() > maxKeptBytes)
        bytes_.erase(0, bytes_.size() - maxKeptBytes / 2);
}

std::optional<std::uint64_t> MarkerWatcher::wait(double timeoutSeconds) {
    // The negated comparison also turns away NaN, which a plain "<= 0" would let through.
    if (!(timeoutSeconds > 0))
        return std::nullopt;
    std::unique_lock<std::mutex> hold(lock_);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(timeoutSeconds));
    // The predicate covers spurious wakeups and a stamp set before the call; on timeout the result
    // is empty.
    stamped_.wait_until(hold, deadline, [&] { return stamp_.has_value(); });
    return stamp_;
}

std::optional<std::uint64_t> MarkerWatcher::stamp() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stamp_;
}

std::string MarkerWatcher::tail(std::size_t characters) const {
    std::string bytes;
    {
        // The lock covers just the copy, so append is not held up by the Unicode work below.
        std::lock_guard<std::mutex> hold(lock_);
        // A character is at most a few code points of four bytes; this many bytes hold enough.
        const std::size_t keep = characters * 64;
        bytes = bytes_.size() > keep ? bytes_.substr(bytes_.size() - keep) : bytes_;
    }
    const std::vector<std::string> all = unicode::graphemes(unicode::normalized(bytes));
    std::string out;
    for (std::size_t i = all.size() > characters ? all.size() - characters : 0; i < all.size(); ++i)
        out += all[i];
    return out;
}

}  // namespace clipmoor
