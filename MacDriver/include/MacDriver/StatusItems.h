#pragma once
// The desktop's tray items (StatusNotifierItems listed by the session bus's
// org.kde.StatusNotifierWatcher), read and pressed for one app at a time.
//
// Threads: each call opens nothing shared; safe from any one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacDriver/MenuBarItem.h"

namespace clipmoor {

struct StatusItemScan {
    // The items registered by the process or its descendants, in the watcher's order.
    std::vector<StatusItem> items;
    // Why no item can be listed at all on this desktop (no watcher), for the error the agent reads.
    std::optional<std::string> unavailable;
};

class StatusItems {
  public:
    virtual ~StatusItems() = default;
    virtual StatusItemScan itemsOf(std::int32_t pid) = 0;
    // Asks the item to activate (its primary action); false when the call failed.
    virtual bool activate(const StatusItem& item) = 0;
};

// The session bus of this process's environment (GDBus). A bus that cannot be reached gives scans
// with the reason and activations that fail.
std::unique_ptr<StatusItems> makeSessionStatusItems();

// A desktop without tray items: every scan is empty with the reason given.
class NullStatusItems final : public StatusItems {
  public:
    explicit NullStatusItems(std::string reason) : reason_(std::move(reason)) {}
    StatusItemScan itemsOf(std::int32_t) override { return {{}, reason_}; }
    bool activate(const StatusItem&) override { return false; }

  private:
    std::string reason_;
};

}  // namespace clipmoor
