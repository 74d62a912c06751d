// The desktop facts behind the notes: a desktop-type window on the X display, and the session's
// notification service over D-Bus.

#include <X11/Xatom.h>
#include <gio/gio.h>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacEnvironment.h"
#include "WindowTypes.h"
#include "X11Desktop/XErrors.h"
#include "XDisplay.h"

namespace clipmoor::MacEnvironment {

// Reads the type list of each window in the root's client list and stops at the first desktop-type
// one. A ToolError, such as from a display that does not open, ends in the same false as a list
// without such a window, so callers cannot tell the two apart.
bool desktopIconsShown() {
    try {
        linux_desktop::XDisplay display;
        const Atom desktopType = display.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        for (unsigned long window : display.values(display.root(), "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
            for (unsigned long type :
                 display.values(static_cast<Window>(window), "_NET_WM_WINDOW_TYPE", XA_ATOM, 32)) {
                // A window may list several types in order of preference, so a match at any
                // position counts, not just the first.
                if (type == desktopType)
                    return true;
            }
        }
    } catch (const ToolError&) {
    }
    return false;
}

}  // namespace clipmoor::MacEnvironment

namespace clipmoor {

// One matching entry anywhere in the list is enough for false. An empty list and a swallowed
// ToolError both fall through to true, so a window of unknown type is treated as an app's.
bool isAppWindow(WindowId window) {
    try {
        linux_desktop::XDisplay display;
        for (unsigned long type :
             display.values(static_cast<Window>(window), "_NET_WM_WINDOW_TYPE", XA_ATOM, 32)) {
            if (type == display.atom("_NET_WM_WINDOW_TYPE_DESKTOP") ||
                type == display.atom("_NET_WM_WINDOW_TYPE_DOCK"))
                return false;
        }
    } catch (const ToolError&) {
    }
    return true;
}

}  // namespace clipmoor

namespace clipmoor::MacEnvironment {

// Three answers: nullopt when the bus or its name lookup fails, true when no service owns the
// notification name or its Inhibited is true, and false when a service runs without saying so.
std::optional<bool> focusIsOn() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<bool> result;
    // Is anyone serving notifications at all? Without a service no banner can appear.
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, &error);
    if (owner) {
        gboolean hasOwner = FALSE;
        g_variant_get(owner, "(b)", &hasOwner);
        g_variant_unref(owner);
        if (!hasOwner) {
            result = true;
        } else {
            // Reached only after the first call succeeded, so `error` is still null, as GLib
            // requires of an error it is to fill.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.freedesktop.Notifications", "Inhibited"), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
            // A service without the Inhibited property (most of them) always shows its banners.
            result = false;
            if (reply) {
                GVariant* value = nullptr;
                g_variant_get(reply, "(v)", &value);
                // Reading a boolean from a value of another type is a GLib usage error, so such a
                // reply leaves the result at false.
                if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                    result = g_variant_get_boolean(value) != FALSE;
                if (value)
                    g_variant_unref(value);
                g_variant_unref(reply);
            }
        }
    }
    // A failure of either call ends up here unread, since the null replies alone steer the result;
    // clearing a null error does nothing.
    g_clear_error(&error);
    g_object_unref(bus);
    return result;
}

}  // namespace clipmoor::MacEnvironment
