#pragma once
// The editor's serial worker: one thread of its own that runs the review models' media calls in the
// order they were posted. It is not the blocking pool the media studio waits on, so a studio call
// that waits for that pool can never starve it. Destroying the worker runs what is queued first
// (pending saves at quit). The app makes a second one as its export runner (ExportServices), so a
// take that exports for minutes never holds up the editors' rebuilds and previews; it is joined at
// quit the same way.

#include <functional>

#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class EditorWorker final : public MainExecutor {
  public:
    // Work runs on the worker; what it throws is dropped (posted work reports through the main thread).
    void post(std::function<void()> work) override { (void)thread_.run(std::move(work)); }

  private:
    BlockingPool thread_{1};
};

}  // namespace clipmoor
