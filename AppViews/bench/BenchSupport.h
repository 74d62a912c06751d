#pragma once
// What the window benchmarks share: one application on Qt's offscreen platform (no display needed,
// painting done as on screen), and a watch over the main thread's event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace clipmoor::bench {

// Whichever benchmark runs first makes it; the platform the environment names wins (the sound
// benchmarks run inside a desktop session).
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "AppViewsBench";
    static char* argv[] = {name, nullptr};
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *made;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return *new QApplication(argc, argv);
}

// Runs the event loop until a condition holds, timing the gaps between the turns of a 1 ms timer:
// the longest gap is the longest the main thread was held by one event, paint or posted closure
// (plus the timer's own millisecond). It also reads the processor time the main thread spent.
class LoopWatch {
  public:
    // False when `timeoutMs` passed first.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        QEventLoop loop;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        watch.setInterval(1);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        bool met = false;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGapNs_ = std::max(longestGapNs_, now - last);
            last = now;
            if (done() || now / 1000000 > timeoutMs) {
                met = done();
                loop.quit();
            }
        });
        watch.start();
        loop.exec();
        return met;
    }

    // Starts a new measure: the longest gap and the main thread's processor time from now on.
    void reset() {
        longestGapNs_ = 0;
        cpuAtReset_ = threadCpuMs();
    }
    double longestGapMs() const { return static_cast<double>(longestGapNs_) / 1e6; }
    double cpuMsSinceReset() const { return threadCpuMs() - cpuAtReset_; }

  private:
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    qint64 longestGapNs_ = 0;
    double cpuAtReset_ = 0;
};

}  // namespace clipmoor::bench
