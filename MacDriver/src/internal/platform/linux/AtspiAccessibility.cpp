#include "internal/platform/linux/AtspiAccessibility.h"

#include <atspi/atspi.h>

#include <mutex>

#include "internal/platform/linux/AtspiBusObject.h"

namespace clipmoor::atspi {

namespace {

// libatspi keeps one registry connection and one cache for the process and is not safe to call
// from two threads at once; the elements themselves speak to the bus directly.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

// How long one call may wait for the app's answer, and for the registry at the start.
constexpr int answerTimeoutMs = 2000;

class AtspiBackend final : public AccessibilityBackend {
  public:
    AXElement application(pid_t pid) override {
        std::lock_guard lock(registryLock());
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop)
            return {};
        AXElement found;
        GError* countError = nullptr;
        const gint count = atspi_accessible_get_child_count(desktop, &countError);
        if (countError)
            g_error_free(countError);
        for (gint i = 0; i < count && found.isNull(); ++i) {
            GError* error = nullptr;
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
            if (error)
                g_error_free(error);
            if (!app)
                continue;
            GError* pidError = nullptr;
            const guint appPid = atspi_accessible_get_process_id(app, &pidError);
            if (pidError)
                g_error_free(pidError);
            else if (static_cast<pid_t>(appPid) == pid)
                found = AXElement(std::make_shared<BusObject>(addressOf(app)));
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return found;
    }

  private:
    // The app's bus name and root path, on the connection libatspi holds to it.
    static BusAddress addressOf(AtspiAccessible* app) {
        AtspiObject* object = ATSPI_OBJECT(app);
        DBusConnection* connection =
            object->app && object->app->bus ? object->app->bus : atspi_get_a11y_bus();
        dbus_connection_ref(connection);
        return BusAddress{std::shared_ptr<DBusConnection>(connection, dbus_connection_unref),
                          object->app ? object->app->bus_name : "", object->path ? object->path : "",
                          BusToolkit{isGtk4(app)}};
    }

    static bool isGtk4(AtspiAccessible* app) {
        GError* error = nullptr;
        gchar* toolkit = atspi_accessible_get_toolkit_name(app, &error);
        if (error)
            g_error_free(error);
        error = nullptr;
        gchar* version = atspi_accessible_get_toolkit_version(app, &error);
        if (error)
            g_error_free(error);
        const bool gtk4 =
            toolkit && version && g_ascii_strcasecmp(toolkit, "GTK") == 0 && g_str_has_prefix(version, "4.");
        g_free(toolkit);
        g_free(version);
        return gtk4;
    }
};

}  // namespace

std::unique_ptr<AccessibilityBackend> makeBackend() {
    std::lock_guard lock(registryLock());
    // 0 when set up now, 1 when it was already; anything else when the bus cannot be reached.
    if (atspi_init() > 1 || !atspi_get_a11y_bus())
        return nullptr;
    atspi_set_timeout(answerTimeoutMs, answerTimeoutMs);
    return std::make_unique<AtspiBackend>();
}

}  // namespace clipmoor::atspi
