// Tray items over GDBus: the watcher's list of registered items, each owner's process id from the
// bus daemon, each item's texts from its properties, and Activate to press it.

#include <gio/gio.h>

#include <memory>

#include "MacDriver/StatusItems.h"
#include "X11Desktop/ProcessTree.h"

namespace clipmoor {

namespace {

// Applies to each method call separately, and `itemsOf` makes them one after another: five entries
// can mean 1 + 2 * 5 = 11 calls, so up to 22 seconds if none is answered.
constexpr int callTimeoutMs = 2000;
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

// Drops one reference, so a Variant must be built from a value the caller owns, as the child,
// lookup and call functions used here return.
struct VariantFree {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

struct ObjectFree {
    void operator()(void* object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectFree>;

// Returns null on any failure, including a reply of another type than `reply`. The no-auto-start
// flag keeps a mere question from launching a service. `arguments` may come straight from
// g_variant_new: the call takes over its floating reference, so callers do not free it.
Variant call(GDBusConnection* bus, const std::string& service, const std::string& path, const char* interface,
             const char* method, GVariant* arguments, const GVariantType* reply,
             std::string* error = nullptr) {
    GError* failure = nullptr;
    GVariant* result =
        g_dbus_connection_call_sync(bus, service.c_str(), path.c_str(), interface, method, arguments, reply,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, &failure);
    if (!result) {
        if (error)
            *error = failure ? failure->message : "unknown error";
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    return Variant(result);
}

// Tries a string, then an object path, because a member such as Menu may be sent as either type.
// The text found is borrowed from `properties`, hence the copy; a missing key or another type
// gives nullopt.
std::optional<std::string> stringMember(GVariant* properties, const char* key) {
    const gchar* text = nullptr;
    if (!g_variant_lookup(properties, key, "&s", &text) && !g_variant_lookup(properties, key, "&o", &text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> tooltipTitle(GVariant* properties) {
    Variant tooltip(g_variant_lookup_value(properties, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)")));
    if (!tooltip)
        return std::nullopt;
    const gchar* title = nullptr;
    // Child 2 is the first string after the icon name (0) and the icon pixmaps (1). It points into
    // `tooltip`, so it is copied in the return before that is released.
    g_variant_get_child(tooltip.get(), 2, "&s", &title);
    return title ? std::optional<std::string>(title) : std::nullopt;
}

// "service/path", ":1.7/org/item" or a bare bus name (whose item sits at /StatusNotifierItem).
std::pair<std::string, std::string> splitEntry(const std::string& entry) {
    const std::size_t slash = entry.find('/');
    if (slash == std::string::npos)
        return {entry, "/StatusNotifierItem"};
    // The slash stays with the path: ":1.7/org/item" becomes ":1.7" and "/org/item".
    return {entry.substr(0, slash), entry.substr(slash)};
}

class SessionStatusItems final : public StatusItems {
  public:
    // Only an unreachable bus or a failed watcher query gives a message; an entry that fails on
    // its own is passed over. The process check comes before the properties are read, so another
    // app's item costs one call instead of two.
    StatusItemScan itemsOf(std::int32_t pid) override {
        std::string error;
        Connection bus = connect(error);
        if (!bus)
            return {{}, "The session bus cannot be reached (" + error + "), so no tray item can be found."};
        Variant registered =
            call(bus.get(), watcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", watcherName, "RegisteredStatusNotifierItems"), G_VARIANT_TYPE("(v)"));
        if (!registered)
            return {{},
                    "No tray watcher (org.kde.StatusNotifierWatcher) runs on the session bus, so tray items "
                    "cannot be found; icons docked in an XEmbed system tray cannot be pressed."};
        // The reply is a tuple holding a variant, so it takes two steps to reach the array: child
        // 0, then the value inside it.
        Variant list(g_variant_get_child_value(registered.get(), 0));
        Variant entries(g_variant_get_variant(list.get()));
        StatusItemScan scan;
        // The loop below reads strings, so any other type ends here with an empty scan and no
        // message.
        if (!g_variant_is_of_type(entries.get(), G_VARIANT_TYPE("as")))
            return scan;
        const ProcessTree processes;
        GVariantIter iterator;
        g_variant_iter_init(&iterator, entries.get());
        const gchar* entry = nullptr;
        // `entry` points into `entries` and is not freed; it stays valid because `entries`
        // outlives the loop.
        while (g_variant_iter_next(&iterator, "&s", &entry)) {
            auto [service, path] = splitEntry(entry);
            Variant owner = call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                 g_variant_new("(s)", service.c_str()), G_VARIANT_TYPE("(u)"));
            // An owner may have left the bus since the list was read; its entry is skipped and the
            // others still count.
            if (!owner)
                continue;
            guint32 ownerPid = 0;
            g_variant_get(owner.get(), "(u)", &ownerPid);
            if (!processes.isWithin(static_cast<std::int32_t>(ownerPid), pid))
                continue;
            Variant all = call(bus.get(), service, path, "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", itemInterface), G_VARIANT_TYPE("(a{sv})"));
            // An item whose properties cannot be read is still listed, with empty texts, since
            // service and path are all that `activate` needs.
            StatusItem item{service, path, {}, {}, {}, {}};
            if (all) {
                Variant properties(g_variant_get_child_value(all.get(), 0));
                item.title = stringMember(properties.get(), "Title");
                item.tooltipTitle = tooltipTitle(properties.get());
                item.id = stringMember(properties.get(), "Id");
                item.menu = stringMember(properties.get(), "Menu");
            }
            scan.items.push_back(std::move(item));
        }
        return scan;
    }

    // True means the item answered the call without an error, not that anything appeared on
    // screen. It works on a new connection, so an item from an earlier scan fails here if its
    // owner has gone since.
    bool activate(const StatusItem& item) override {
        std::string error;
        Connection bus = connect(error);
        if (!bus)
            return false;
        // The two zeros are the screen position the method takes. A null reply type accepts
        // whatever the item returns.
        return call(bus.get(), item.service, item.path, itemInterface, "Activate",
                    g_variant_new("(ii)", 0, 0), nullptr) != nullptr;
    }

  private:
    // A connection of its own per call: the shared one would keep a bus address from before a test
    // desktop set its own.
    static Connection connect(std::string& error) {
        GError* failure = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        GDBusConnection* bus = nullptr;
        if (address) {
            // The message-bus flag makes GDBus register with the daemon, without which calls to
            // bus names would not be routed. This runs only when the address was found, so
            // `failure` is still null here.
            bus = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &failure);
            g_free(address);
        }
        // Catches both a missing address and a failed connection; `failure` holds the message of
        // whichever step went wrong.
        if (!bus) {
            error = failure ? failure->message : "no address";
            if (failure)
                g_error_free(failure);
            return nullptr;
        }
        return Connection(bus);
    }
};

}  // namespace

// Nothing is contacted here: the object holds no state, and a missing bus shows only when one of
// its methods is called.
std::unique_ptr<StatusItems> makeSessionStatusItems() {
    return std::make_unique<SessionStatusItems>();
}

}  // namespace clipmoor
