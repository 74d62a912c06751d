#pragma once
// The models' main thread in tests: posted closures wait in a queue until the test runs them, so
// the order in which background work ends is the test's to choose. And a small take library
// written through the project's own document coding.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor::testing {

class QueuedMain final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(work));
        wake_.notify_all();
    }
    // Waits (at most 20 s, for background work) for the next posted closure and runs it.
    bool runNext() {
        std::function<void()> work;
        {
            std::unique_lock guard(lock_);
            if (!wake_.wait_for(guard, std::chrono::seconds(20), [&] { return !queue_.empty(); }))
                return false;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        return true;
    }
    std::size_t pending() {
        std::lock_guard guard(lock_);
        return queue_.size();
    }

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

inline FlowTarget iosTarget() {
    FlowTarget target;
    target.kind = TargetKind::ios;
    target.bundleId = "com.example.app";
    return target;
}

inline void writeProject(const ProjectLibrary& library, const std::string& slug, const std::string& name,
                         const std::string& createdAt) {
    Project project{SchemaVersion::current(), name, slug, createdAt, {iosTarget()}, {}};
    DocumentCoding::writeProject(project, library.root() / slug / "project.json");
}

inline TakeLog takeLog(const std::string& project, const std::string& takeId, const std::string& title) {
    return TakeLog(takeId, project, title, "2025-01-31T09:15:00Z", "raw.mov", 1, iosTarget());
}

inline void writeTake(const ProjectLibrary& library, const TakeLog& log) {
    DocumentCoding::writeJSON(log, library.takeDirectory(log.project, log.takeId) / "events.json");
}

}  // namespace clipmoor::testing
