#pragma once
// The models' main thread and timers on the Qt event loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "AppFeature/MainThread.h"

namespace clipmoor {

class QtMainExecutor final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }
};

class QtScheduler final : public Scheduler {
  public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    }
};

}  // namespace clipmoor
