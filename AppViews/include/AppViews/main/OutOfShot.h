#pragma once
// Keeps Clipmoor's own windows out of the shot while a desktop app is filmed: the desktop driver
// minimises the shown ones before it brings the app forward, and the windows it minimised come back
// once the take ends (the agent's end_take or the user's Stop Take). A window that was minimised
// already, or that the user closed or brought back meanwhile, is left as it is.
//
// Only the state at the take's end counts, not each change on the way: the window manager reports
// states late, and a report of an earlier restore can arrive after the next minimise.

#include <QPointer>
#include <QWidget>
#include <vector>

#include "AppFeature/activity/ActivityMonitor.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class OutOfShot {
  public:
    // Both outlive this object; made on the main thread.
    OutOfShot(ActivityMonitor& activity, MainExecutor& main);
    OutOfShot(const OutOfShot&) = delete;
    OutOfShot& operator=(const OutOfShot&) = delete;

    // Minimises the app's shown windows; from any thread, returning once they are minimised (so that
    // a recording started next does not film them).
    void hideOwnWindows();
    // Brings back the windows minimised here that are still minimised. Main thread.
    void bringBack();

  private:
    void hideOnMain();

    ActivityMonitor& activity_;
    MainExecutor& main_;
    struct Hidden {
        QPointer<QWidget> window;
        Qt::WindowStates before;
    };
    std::vector<Hidden> hidden_;
    bool recording_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
