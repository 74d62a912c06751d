#include "internal/platform/linux/AtspiAccessibility.h"

#include <atspi/atspi.h>

#include <mutex>

#include "internal/platform/linux/AtspiBusObject.h"

namespace clipmoor::atspi {

namespace {

// libatspi keeps the one connection to the accessibility bus for the process, and opens it again
// after the bus went away; it is not safe to call from two threads at once.
std::mutex& busLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<DBusConnection> accessibilityBus() {
    std::lock_guard lock(busLock());
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus)
        return nullptr;
    dbus_connection_ref(bus);
    return std::shared_ptr<DBusConnection>(bus, dbus_connection_unref);
}

// Only the bus connection comes from libatspi. Its registry client (atspi_init) would hand every
// signal of every app on the bus to a filter that may call the app back and wait for the answer, on
// whichever thread runs the process's default main loop: the user interface's, which Qt's event
// loop drives. A slow app then froze the window and the agent's connection for seconds at a time.
class AtspiBackend final : public AccessibilityBackend {
  public:
    AXElement application(pid_t pid) override {
        const std::shared_ptr<DBusConnection> bus = accessibilityBus();
        if (!bus)
            return {};
        if (std::shared_ptr<BusObject> app = applicationOf(bus, pid))
            return AXElement(std::move(app));
        return {};
    }
};

}  // namespace

std::unique_ptr<AccessibilityBackend> makeBackend() {
    if (!accessibilityBus())
        return nullptr;
    return std::make_unique<AtspiBackend>();
}

}  // namespace clipmoor::atspi
