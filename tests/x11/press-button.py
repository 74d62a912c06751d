#!/usr/bin/python3
"""press-button.py PID WINDOW BUTTON [SECONDS]: presses the shown push button named BUTTON in a
window named WINDOW of the process PID through the accessibility bus, as a screen reader's user would.
Waits up to SECONDS (default 20) for the button to appear; exits 1 when it does not."""

import sys
import time

import pyatspi


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from descendants(child, depth + 1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find_button(pid, window, button):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for top in descendants(app):
            if top.name != window or top.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG):
                continue
            # A window may hold the button behind another screen (a result screen over the form).
            for node in descendants(top):
                if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == button and showing(node):
                    return node
    return None


def main():
    pid, window, button = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    deadline = time.monotonic() + (float(sys.argv[4]) if len(sys.argv) > 4 else 20)
    while time.monotonic() < deadline:
        found = find_button(pid, window, button)
        if found is not None:
            action = found.queryAction()
            for index in range(action.nActions):
                if action.getName(index) in ("Press", "press", "click"):
                    action.doAction(index)
                    print(f"pressed {button}")
                    return 0
        time.sleep(0.2)
    print(f"no button {button!r} in a window {window!r} of {pid}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
