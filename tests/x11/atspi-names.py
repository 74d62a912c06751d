#!/usr/bin/python3
"""Reads what an app shows to assistive technology, as a screen reader would, with no input.

Usage: atspi-names.py <pid>. Prints one JSON object: {"found": bool, "items": [[role, name], ...]} for
every accessible object of the application with that process id on the session's accessibility bus
(Xvfb sessions of tests/x11/x11-session.sh start it). Objects that are not showing are left out.

The tree is read one D-Bus call per object while the app goes on: a walk can straddle a change the app
made in one go, and read its first objects before it and the rest after. So the tree is walked until
two walks in a row agree, and that snapshot is printed.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

LIMIT = 5000
# Walks at most, before the last one is printed as it is.
WALKS = 10


def walk(node, items, depth=0):
    if node is None or len(items) >= LIMIT or depth > 40:
        return
    try:
        states = node.get_state_set()
        if depth > 0 and not states.contains(Atspi.StateType.SHOWING):
            return
        items.append([node.get_role_name(), node.get_name() or ""])
        for index in range(node.get_child_count()):
            walk(node.get_child_at_index(index), items, depth + 1)
    except gi.repository.GLib.Error:
        pass  # an object that went away while it was read


def read(pid):
    desktop = Atspi.get_desktop(0)
    items = []
    found = False
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        found = True
        for child in range(app.get_child_count()):
            walk(app.get_child_at_index(child), items, 1)
    return {"found": found, "items": items}


def main():
    pid = int(sys.argv[1])
    last = read(pid)
    for _ in range(WALKS - 1):
        again = read(pid)
        if again == last:
            break
        last = again
    print(json.dumps(last))


if __name__ == "__main__":
    main()
