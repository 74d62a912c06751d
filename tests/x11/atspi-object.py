#!/usr/bin/python3
"""Finds one showing object of an app as assistive technology does, and reads or uses it.

Usage: atspi-object.py <pid> <name> [extents | press | value <number> | describe | action <action>].
The object is the first showing accessible object of the application with that process id whose name
is <name>, or starts with it when <name> ends in "*". "extents" (the default) prints {"x", "y",
"width", "height"} in screen coordinates; "press" runs its press (or click, or first) action; "value"
sets its current value, as a screen reader's user moves a slider; "describe" prints {"role",
"actions", "selected"}; "action" runs the action of that name. Exits 1 when there is no such object
or it cannot do that.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def matches(name, wanted):
    return name.startswith(wanted[:-1]) if wanted.endswith("*") else name == wanted


def find(node, wanted, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if depth > 0 and not node.get_state_set().contains(Atspi.StateType.SHOWING):
            return None
        if depth > 0 and matches(node.get_name() or "", wanted):
            return node
        for index in range(node.get_child_count()):
            found = find(node.get_child_at_index(index), wanted, depth + 1)
            if found is not None:
                return found
    except gi.repository.GLib.Error:
        pass  # an object that went away while it was read
    return None


def main():
    pid, wanted = int(sys.argv[1]), sys.argv[2]
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        found = find(app, wanted)
        if found is not None:
            return use(found, sys.argv[3:] or ["extents"])
    return 1


def use(node, command):
    if command[0] == "extents":
        box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        print(json.dumps({"x": box.x, "y": box.y, "width": box.width, "height": box.height}))
        return 0
    if command[0] == "press":
        action = node.get_action_iface()
        count = action.get_n_actions() if action else 0
        names = [action.get_action_name(index) for index in range(count)]
        for wanted in ("press", "click", "activate"):
            if wanted in [name.lower() for name in names]:
                return 0 if action.do_action([name.lower() for name in names].index(wanted)) else 1
        return 0 if count and action.do_action(0) else 1
    if command[0] in ("describe", "action"):
        action = node.get_action_iface()
        count = action.get_n_actions() if action else 0
        names = [action.get_action_name(index) for index in range(count)]
        if command[0] == "action":
            return 0 if command[1] in names and action.do_action(names.index(command[1])) else 1
        selected = node.get_state_set().contains(Atspi.StateType.SELECTED)
        print(json.dumps({"role": node.get_role_name(), "actions": names, "selected": selected}))
        return 0
    if command[0] == "value":
        value = node.get_value_iface()
        return 0 if value and value.set_current_value(float(command[1])) else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
