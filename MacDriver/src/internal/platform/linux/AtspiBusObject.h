#pragma once
// One element of an app on the accessibility bus, addressed by the app's bus name and the element's
// object path, and spoken to with the bus's own calls. Reading a tree sends every request of one
// level before waiting for any answer, so the app answers a whole level in one go instead of one
// call at a time: the batched read that keeps a snapshot of a long list quick.

#include <dbus/dbus.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "MacDriver/Accessibility.h"
#include "MacDriver/AccessibilityRoles.h"

namespace clipmoor::atspi {

struct BusAddress {
    std::shared_ptr<DBusConnection> connection;  // to the accessibility bus
    std::string busName;
    std::string path;
    BusToolkit toolkit;  // the app's, for what it tells in ways of its own
};

class BusObject final : public AccessibleObject {
  public:
    explicit BusObject(BusAddress address) : address_(std::move(address)) {}

    const BusAddress& address() const { return address_; }
    std::string identity() const override { return address_.busName + address_.path; }

    std::optional<AXFacts> facts(bool withChildren) override;
    std::vector<AXElement> children() override;
    std::optional<std::string> role() override;
    std::optional<std::string> value() override;
    std::optional<Rect> frame() override;
    std::vector<std::string> actionNames() override;
    bool press() override;
    bool editable() override;
    bool setValue(const std::string& value) override;
    bool focus() override;

    // Reads `depth` levels below this element level by level; every element read keeps its facts
    // (and its children) for its next `facts()` call, which then costs nothing.
    void prepareRead(int depth) override;

    // The facts read ahead, handed out once; `answered` false when the element did not answer.
    std::optional<AXFacts> preloaded_;
    bool preloadedAnswer_ = true;
    bool hasPreload_ = false;

  private:
    BusAddress address_;
};

// The root of the app of this process, from the registry's list of the apps on the bus; none when
// the registry lists no app of that process.
std::shared_ptr<BusObject> applicationOf(const std::shared_ptr<DBusConnection>& bus, pid_t pid);

}  // namespace clipmoor::atspi
