#!/usr/bin/env python3
"""The built app started offscreen with a fresh home: it listens, answers "_hello" and "doctor"
over the socket, a second copy of the same build gives way to it (its socket stays), a copy of a
higher build waits for it to leave and then takes the socket over, and SIGTERM shuts each down and
removes the socket, also while a call waits for the user."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from app_channel import call, read_line


def copy_with_build(bundle, destination, build):
    """A copy of the bundle whose Info.plist states another build number."""
    shutil.copytree(bundle, destination, symlinks=True)
    plist = os.path.join(destination, "Contents", "Info.plist")
    with open(plist) as file:
        text = file.read()
    text = re.sub(r"(<key>CFBundleVersion</key>\s*<string>)[^<]*(</string>)", rf"\g<1>{build}\g<2>", text)
    with open(plist, "w") as file:
        file.write(text)


def build_of(bundle):
    with open(os.path.join(bundle, "Contents", "Info.plist")) as file:
        return int(re.search(r"<key>CFBundleVersion</key>\s*<string>([^<]*)</string>", file.read()).group(1))


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    return process.wait(timeout=30)


def main():
    app = sys.argv[1]
    home = tempfile.mkdtemp(prefix="cmapp")
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
    env.pop("DISPLAY", None)
    env.pop("CLIPMOOR_APP", None)
    # The doctor's connection row and the update check ask the maker's servers: through a loopback
    # port where nothing listens, so the test stays off the network.
    env.update(https_proxy="http://127.0.0.1:1", HTTPS_PROXY="http://127.0.0.1:1")
    env.pop("no_proxy", None)
    env.pop("NO_PROXY", None)
    bundle = os.path.dirname(os.path.dirname(os.path.dirname(app)))
    first = subprocess.Popen([app, "--background"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    newer = None
    try:
        ready = read_line(first, 60)
        assert "is ready on " in ready, ready
        sock = ready.split("is ready on ")[1].strip().rstrip(".")
        hello = call(sock, "_hello", {})
        assert hello["result"]["pid"] == first.pid, hello
        assert hello["result"]["ipc_protocol"] == 2, hello
        doctor = call(sock, "doctor", {}, request_id=2)
        rows = [(check["id"], check["status"]) for check in doctor["result"]["checks"]]
        assert rows[0][0] == "app" and rows[1][0] == "macos", rows
        ids = [row[0] for row in rows]
        network = ids.index("network")
        assert ids[network - 1] == "disk" and rows[network][1] == "warn", rows
        # The studio's own rows follow the machine's.
        assert ids[network + 1:] == ["folders", "axe", "permissions", "displays", "session"], rows
        # No Xcode here is no problem of this computer: the iOS rows are skipped and nothing else fails.
        statuses = dict(rows)
        assert statuses["xcode"] == "skip" and statuses["simulator"] == "skip", rows
        assert doctor["result"]["ok"] is True, doctor["result"]
        # "_hello" started the real updater's first check, against the build's update host (through
        # the refusing proxy).
        deadline = time.monotonic() + 20
        status = call(sock, "update_status", {}, request_id=4)["result"]
        while status["state"] != "failed" and time.monotonic() < deadline:
            time.sleep(0.1)
            status = call(sock, "update_status", {}, request_id=4)["result"]
        assert status["state"] == "failed", status
        assert "/appcast.xml?channel=stable" in status["last_error"], status
        # The studio answers filming tools; nothing is prepared in a fresh app.
        tap = call(sock, "tap", {}, request_id=3)
        assert tap["error"]["code"] == "not_prepared", tap

        second = subprocess.run([app, "--background"], env=env, capture_output=True, text=True, timeout=30)
        assert second.returncode == 0, second
        assert "is ready" not in second.stdout, second.stdout
        assert os.path.exists(sock), "the quitting copy removed the live copy's socket"
        assert call(sock, "_hello", {})["result"]["pid"] == first.pid

        # A copy of a higher build started by hand asks this one to relaunch into it. This build
        # has no update key, so the running copy refuses the unverifiable bundle; the newer copy
        # then waits for it to leave instead of quitting or taking the socket.
        newer_bundle = os.path.join(home, "newer", "Clipmoor.app")
        copy_with_build(bundle, newer_bundle, build_of(bundle) + 1)
        newer_app = os.path.join(newer_bundle, "Contents", "MacOS", "Clipmoor")
        newer = subprocess.Popen([newer_app, "--background"], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        assert read_line(newer, 4) == "", "the newer copy listened while the older one still ran"
        assert newer.poll() is None, "the newer copy quit instead of waiting for the older one"
        assert call(sock, "_hello", {})["result"]["pid"] == first.pid

        # A call waiting for the user's review as the app quits: the quit waits for the server's
        # calls, so that wait ends at once and the app leaves.
        asked = call(sock, "send_feedback", {"message": "left open at quit", "screenshot": True,
                                             "wait_seconds": 0}, request_id=5)
        assert asked["result"]["status"] == "awaiting_user", asked
        answers = []

        def wait_for_the_user():
            try:
                answers.append(call(sock, "send_feedback", {"draft_id": asked["result"]["draft_id"],
                                                            "wait_seconds": 300}, request_id=6, timeout=60))
            except (OSError, ConnectionError) as error:
                answers.append(error)

        waiting = threading.Thread(target=wait_for_the_user)
        waiting.start()
        time.sleep(0.5)  # the call reaches its wait
        assert stop(first) == 0
        waiting.join(timeout=30)
        assert answers, "the call still waits after the app quit"
        assert not isinstance(answers[0], dict) or answers[0]["error"]["code"] == "internal", answers
        ready = read_line(newer, 30)
        assert "is ready on " in ready, "the newer copy did not take over once the older one left: " + ready
        assert call(sock, "_hello", {})["result"]["pid"] == newer.pid
        assert stop(newer) == 0
        assert not os.path.exists(sock), "the socket outlived the app"
    finally:
        for process in (first, newer):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(home, ignore_errors=True)
    print("app smoke test passed")


if __name__ == "__main__":
    main()
