#pragma once
// The models' main thread and timers on the Qt event loop; every reading and wait is the system
// clock's.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <functional>

#include "DemoCore/time/MainThread.h"

namespace clipmoor {

// No exception may leave a Qt event handler (Qt then ends the app): posted work and timers that
// fail are told on standard error and the event loop goes on.
inline std::function<void()> guardedWork(std::function<void()> work) {
    return [work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Clipmoor: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "Clipmoor: unexpected failure on the main thread\n");
        }
    };
}

class QtMainExecutor final : public MainExecutor {
  public:
    // Nothing posted runs once the event loop has ended, so the waits on it stop then: before the
    // app's own quit handlers (connected later) wait for the threads that may be waiting here.
    // Made once the application exists.
    QtMainExecutor()
        : quitting_(QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                     [this] { stopWaits(); })) {}
    ~QtMainExecutor() override { QObject::disconnect(quitting_); }
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(std::function<void()> work) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), guardedWork(std::move(work)),
                                  Qt::QueuedConnection);
    }

  private:
    QMetaObject::Connection quitting_;
};

class QtScheduler final : public Scheduler {
  public:
    SystemTime now() const override { return clock_.now(); }
    void sleep(std::chrono::duration<double> duration) const override { clock_.sleep(duration); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override {
        clock_.waitUntil(lock, wake, deadline);
    }
    std::chrono::nanoseconds monotonic() const override { return clock_.monotonic(); }
    std::chrono::nanoseconds elapsed() const override { return clock_.elapsed(); }
    void waitUntilMonotonic(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            std::chrono::nanoseconds deadline) const override {
        clock_.waitUntilMonotonic(lock, wake, deadline);
    }
    bool sleep(std::chrono::duration<double> duration, std::stop_token stop) const override {
        return clock_.sleep(duration, stop);
    }
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        QTimer::singleShot(delay, QCoreApplication::instance(), guardedWork(std::move(work)));
    }

  private:
    SystemClock clock_;
};

}  // namespace clipmoor
