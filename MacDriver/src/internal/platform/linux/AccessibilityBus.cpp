/*
 * Asks the session bus for the accessibility bus's address and reads or switches on the
 * accessibility status. Each request opens its own connection, makes one blocking call of at most
 * 5 s and drops the connection again. Failures are not reported in detail: they come back as an
 * empty optional or as false.
 */
#include "MacDriver/AccessibilityBus.h"

#include <gio/gio.h>

#include <memory>

namespace clipmoor::AccessibilityBus {
namespace {

constexpr int timeoutMilliseconds = 5000;

struct Unref {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
    void operator()(GError* error) const { g_error_free(error); }
};

// A private connection each time, so that no GLib main context or shared bus object is involved.
std::unique_ptr<GDBusConnection, Unref> sessionBus() {
    // GLib wants this pointer to be null before each call that may set it. It still is at the
    // second call, because a failed first call has returned by then.
    GError* raw = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    std::unique_ptr<GError, Unref> error(raw);
    if (!address)
        return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    g_free(address);
    error.reset(raw);
    return std::unique_ptr<GDBusConnection, Unref>(connection);
}

// Takes over parameters, which arrive as a floating reference. The GLib call consumes that
// reference.
std::unique_ptr<GVariant, Unref> call(const char* interface, const char* method, GVariant* parameters,
                                      const GVariantType* replyType) {
    auto bus = sessionBus();
    if (!bus) {
        // No call will consume the floating parameters here, so they are sunk and released by
        // hand.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* raw = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), "org.a11y.Bus", "/org/a11y/bus", interface, method, parameters,
                                    replyType, G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, &raw);
    std::unique_ptr<GError, Unref> error(raw);
    return std::unique_ptr<GVariant, Unref>(reply);
}

}  // namespace

std::optional<std::string> address() {
    auto reply = call("org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"));
    if (!reply)
        return std::nullopt;
    const gchar* text = nullptr;
    // "&s" lends a pointer into the reply instead of copying, so the text must be copied into a
    // string before the reply is freed.
    g_variant_get(reply.get(), "(&s)", &text);
    if (!text || !*text)
        return std::nullopt;
    return std::string(text);
}

std::optional<bool> isEnabled() {
    auto reply = call("org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"));
    if (!reply)
        return std::nullopt;
    GVariant* boxed = nullptr;
    // Get wraps the property in a variant. Unpacking it hands out a new reference, which the
    // unique_ptr below releases.
    g_variant_get(reply.get(), "(v)", &boxed);
    std::unique_ptr<GVariant, Unref> value(boxed);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
        return std::nullopt;
    return g_variant_get_boolean(value.get()) != FALSE;
}

// True means the bus answered the Set call without an error; the property is not read back.
bool enable() {
    auto reply =
        call("org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
    return reply != nullptr;
}

}  // namespace clipmoor::AccessibilityBus
