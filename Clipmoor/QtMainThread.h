/*
 * Hands work from any thread to the application object's thread, through its event queue or a
 * timer; the clock calls go straight to the system clock.
 */
#pragma once
// The models' main thread and timers on the Qt event loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class QtMainExecutor final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        // Queued even when called on the main thread, so the work never runs inside post().
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }
};

class QtScheduler final : public Scheduler {
  public:
    SystemTime now() const override { return clock_.now(); }
    void sleep(std::chrono::duration<double> duration) const override { clock_.sleep(duration); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override {
        clock_.waitUntil(lock, wake, deadline);
    }
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        // With the application as context, the work runs on its thread and is dropped if the
        // application is destroyed first.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    }

  private:
    SystemClock clock_;
};

}  // namespace clipmoor
