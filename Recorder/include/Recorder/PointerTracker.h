#pragma once
// Samples the pointer while a window is filmed: every 16 ms, kept only when it moved by half a
// point or more, relative to the window's top-left corner, stamped with the clock's stamp() (host time).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/time/Clock.h"
#include "FlowEngine/TakeRecorder.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {

class PointerTracker {
  public:
    // The pointer in root coordinates, or none when it cannot be read. Called from the sampling
    // thread and from the thread that starts and stops the tracker, never at once.
    using Read = std::function<std::optional<Point>()>;

    static constexpr std::chrono::milliseconds interval{16};
    static constexpr double minimumMove = 0.5;

    PointerTracker(Point origin, Read read, std::shared_ptr<const Clock> clock);
    ~PointerTracker();
    PointerTracker(const PointerTracker&) = delete;
    PointerTracker& operator=(const PointerTracker&) = delete;

    // The desktop's pointer, read on a connection of the reader's own (opened on first use).
    static Read desktopPointer(DesktopConnector connector);

    // Takes one sample now, then samples on a thread of its own.
    void start();
    void sample(std::uint64_t hostNs);
    // Ends sampling (with one last sample) and returns the kept samples, oldest first.
    std::vector<HostPointerSample> stop();

  private:
    Point origin_;
    Read read_;
    std::shared_ptr<const Clock> clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<HostPointerSample> samples_;
    std::thread thread_;
};

}  // namespace clipmoor
