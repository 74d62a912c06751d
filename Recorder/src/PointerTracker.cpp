/*
 * Records the pointer's path relative to a fixed origin: one sample at the start, one per interval
 * from a thread, and one at the stop. The mutex guards the samples and the stop flag, which
 * nothing here clears, so a tracker runs once.
 */
#include "Recorder/PointerTracker.h"

#include <cmath>

#include "DemoCore/process/Threads.h"

namespace clipmoor {

PointerTracker::PointerTracker(Point origin, Read read, std::shared_ptr<const Clock> clock)
    : origin_(origin), read_(std::move(read)), clock_(std::move(clock)) {}

PointerTracker::~PointerTracker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// The connection opens on the first read and is then kept. A DesktopError yields no position, and
// a failed connect is tried again on the next read.
PointerTracker::Read PointerTracker::desktopPointer(DesktopConnector connector) {
    struct Reader {
        DesktopConnector connector;
        std::mutex mutex;
        std::unique_ptr<DesktopConnection> connection;
    };
    auto reader = std::make_shared<Reader>();
    reader->connector = std::move(connector);
    return [reader]() -> std::optional<Point> {
        std::lock_guard lock(reader->mutex);
        try {
            if (!reader->connection)
                reader->connection = reader->connector();
            return reader->connection->pointer();
        } catch (const DesktopError&) {
            return std::nullopt;
        }
    };
}

// Reads before locking, so a slow desktop doesn't hold up a stop request. Moves are measured from
// the last kept sample, so slow drift adds up until it counts.
void PointerTracker::sample(std::uint64_t hostNs) {
    const std::optional<Point> position = read_();
    if (!position)
        return;
    const Point point{position->x - origin_.x, position->y - origin_.y};
    std::lock_guard lock(mutex_);
    if (!samples_.empty()) {
        const Point& last = samples_.back().point;
        if (std::abs(point.x - last.x) < minimumMove && std::abs(point.y - last.y) < minimumMove)
            return;
    }
    samples_.push_back({hostNs, point});
}

void PointerTracker::start() {
    sample(clock_->stamp());
    thread_ = startThread([this] {
        const auto step = static_cast<std::uint64_t>(std::chrono::nanoseconds(interval).count());
        std::uint64_t deadline = clock_->stamp() + step;
        while (true) {
            {
                std::unique_lock lock(mutex_);
                while (!stopping_ && clock_->stamp() < deadline)
                    clock_->waitUntilMonotonic(lock, wake_, std::chrono::nanoseconds(deadline));
                if (stopping_)
                    return;
            }
            sample(clock_->stamp());
            // Stepping from the old deadline avoids drift; after a slow read, overdue samples
            // follow without waiting.
            deadline += step;
        }
    });
}

std::vector<HostPointerSample> PointerTracker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Taken after the join, so no sample from the thread can follow it.
    sample(clock_->stamp());
    std::lock_guard lock(mutex_);
    return samples_;
}

}  // namespace clipmoor
