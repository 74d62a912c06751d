#!/usr/bin/python3
"""A desktop notification server for the tests: owns org.freedesktop.Notifications on the session
bus, writes each Notify call as one JSON line to the file given as its argument, and emits
ActionInvoked for an id when the test calls EmitAction (a click on the notice)."""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        if replaces_id:
            notice = int(replaces_id)
        else:
            notice = self.next_id
            self.next_id += 1
        record = {
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "id": notice,
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): (bool(v) if isinstance(v, dbus.Boolean) else str(v)) for k, v in hints.items()},
            "expire_timeout": int(expire_timeout),
        }
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(json.dumps(record) + "\n")
        return dbus.UInt32(notice)

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("clipmoor-test", "clipmoor", "1", "1.2")

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body", "body-markup"]

    @dbus.service.method(NAME, in_signature="us", out_signature="")
    def EmitAction(self, notice, key):
        self.ActionInvoked(dbus.UInt32(notice), key)

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notice, key):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    server = Server(bus, sys.argv[1])
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
