#pragma once
// Tells the library windows that a take editor wrote a take's render settings (its render.json): each
// window reads its library again, so the take's card shows the new look (its background) when the
// user goes back to it. The editors' media reports each save from its worker; the app posts it here.
// Main thread.

#include <functional>
#include <string>

#include "DemoCore/time/Observers.h"

namespace clipmoor {

class RenderSaves {
  public:
    // The take's render settings were written.
    void saved(std::string takeId) {
        lastTakeId_ = std::move(takeId);
        observers_.notify();
    }
    // The take of the latest save.
    const std::string& lastTakeId() const { return lastTakeId_; }

    // Told after every save, also of the same take again.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    std::string lastTakeId_;
    Observers observers_;
};

}  // namespace clipmoor
