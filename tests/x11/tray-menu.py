#!/usr/bin/python3
"""Reads the tray item of one process as a desktop panel does, over the session bus.

Usage: tray-menu.py PID OUTPUT [LABEL]
Writes OUTPUT as JSON: the item's tooltip title and its menu (dbusmenu GetLayout) as a list of
{"label", "enabled", "separator"} in order. With LABEL it then sends the menu's "clicked" Event to
the item of that label, as a panel does when the user chooses it. Exits 1 when the process has no item.
"""

import json
import sys

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def item_of(bus, pid):
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    entries = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES)
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for entry in entries:
        service, _, path = str(entry).partition("/")
        owner = daemon.GetConnectionUnixProcessID(service, dbus_interface="org.freedesktop.DBus")
        if int(owner) == pid:
            return service, "/" + path
    return None


def main():
    pid, output = int(sys.argv[1]), sys.argv[2]
    label = sys.argv[3] if len(sys.argv) > 3 else None
    bus = dbus.SessionBus()
    found = item_of(bus, pid)
    if not found:
        return 1
    service, path = found
    item = bus.get_object(service, path)
    tooltip = item.Get(ITEM, "ToolTip", dbus_interface=PROPERTIES)
    menu = bus.get_object(service, str(item.Get(ITEM, "Menu", dbus_interface=PROPERTIES)))
    _, (_, _, children) = menu.GetLayout(0, -1, [], dbus_interface=MENU)
    entries = []
    for child in children:
        number, props, _ = child
        entries.append({
            "id": int(number),
            "label": str(props.get("label", "")),
            "enabled": bool(props.get("enabled", True)),
            "separator": str(props.get("type", "")) == "separator",
        })
    with open(output, "w", encoding="utf-8") as out:
        json.dump({"tooltip": str(tooltip[2]), "items": entries}, out, ensure_ascii=False)
    if label is not None:
        chosen = next(entry for entry in entries if entry["label"] == label)
        menu.Event(chosen["id"], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
    return 0


if __name__ == "__main__":
    sys.exit(main())
