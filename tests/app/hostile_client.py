#!/usr/bin/env python3
"""The built app against a hostile local client (same user, speaking the socket directly) and a
German locale, each run with a fresh home:

- settings that cannot be written (defaults.json is a folder): the update check that "_hello"
  starts stores its time there; the app logs the failure and keeps serving;
- the German locale (decimal comma, translated system messages): the doctor's disk row still reads
  "5.0 GB", never "5,0 GB";
- requests with a 4 MiB tool name: the app's memory does not grow with them;
- a request of exactly the largest frame: its answer fits in a frame;
- a defaults.json that is a FIFO: the app still starts and listens;
- with --desktop, inside a desktop session (tests/x11/x11-session.sh): requests that overlap, eight in
  flight at a time, of the tools whose answers read the X display on the request's own thread (doctor,
  list_targets) and of one that does not (update_status): every one answered and the app alive.

Usage: hostile_client.py <built Clipmoor executable> [--desktop]"""
import json
import plistlib
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from app_channel import call, read_line

MAX_FRAME = 64 * 1024 * 1024
GERMAN = "de_DE.UTF-8"


def german_locale_env(work):
    """Environment entries that give a child the German locale, generated with localedef when the
    system lacks it; None (with the reason printed) when it cannot be had."""
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "de_DE.utf8" in listed:
        return {"LC_ALL": GERMAN, "LANG": GERMAN}
    folder = os.path.join(work, "locales")
    os.makedirs(folder)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(folder, GERMAN)],
                          capture_output=True, text=True)
    if made.returncode > 1 or not os.path.isdir(os.path.join(folder, GERMAN)):
        print("no German locale (install the Debian package \"locales\"): " + made.stderr)
        return None
    return {"LC_ALL": GERMAN, "LANG": GERMAN, "LOCPATH": folder}


def app_env(home, extra=None):
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home,
               https_proxy="http://127.0.0.1:1", HTTPS_PROXY="http://127.0.0.1:1", CLIPMOOR_LOG_STDERR="1")
    for name in ("DISPLAY", "CLIPMOOR_APP", "no_proxy", "NO_PROXY", "LANGUAGE"):
        env.pop(name, None)
    env.update(extra or {})
    return env


def start(app, env, log, timeout=60):
    """The app and its socket; its standard error goes to the file `log`."""
    with open(log, "wb") as errors:
        process = subprocess.Popen([app, "--background"], env=env, stdout=subprocess.PIPE, stderr=errors)
    ready = read_line(process, timeout)
    assert "is ready on " in ready, "the app did not start listening: " + repr(ready)
    return process, ready.split("is ready on ")[1].strip().rstrip(".")


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as file:
        return int(re.search(r"VmRSS:\s+(\d+) kB", file.read()).group(1)) * 1024


def exchange(path, payload, timeout=120):
    """Sends one framed payload and returns the raw payload of the answer."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(timeout)
        conn.connect(path)
        conn.sendall(struct.pack(">I", len(payload)) + payload)
        header = b""
        while len(header) < 4:
            chunk = conn.recv(4 - len(header))
            assert chunk, "the app closed the connection without an answer"
            header += chunk
        (length,) = struct.unpack(">I", header)
        assert length <= MAX_FRAME, f"an answer of {length} bytes, more than a frame may carry"
        body = b""
        while len(body) < length:
            chunk = conn.recv(min(1 << 20, length - len(body)))
            assert chunk, "the answer was cut off"
            body += chunk
        return json.loads(body)


def settings_folder(home, app):
    """Where the app keeps defaults.json: the config home, then its bundle identifier."""
    bundle = os.path.dirname(os.path.dirname(os.path.dirname(app)))
    with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as file:
        return os.path.join(home, "config", plistlib.load(file)["CFBundleIdentifier"])


def unwritable_settings_and_hostile_requests(app, work):
    home = os.path.join(work, "unwritable")
    os.makedirs(home)
    # The settings file is a folder: every write to it fails.
    os.makedirs(os.path.join(settings_folder(home, app), "defaults.json"))
    german = german_locale_env(work)
    log = os.path.join(work, "unwritable.log")
    process, sock = start(app, app_env(home, german), log)
    try:
        # "_hello" starts the first update check, which stores its time in the settings.
        assert call(sock, "_hello", {})["result"]["pid"] == process.pid
        deadline = time.monotonic() + 30
        status = call(sock, "update_status", {}, request_id=2)["result"]
        while status["state"] != "failed" and time.monotonic() < deadline:
            time.sleep(0.1)
            status = call(sock, "update_status", {}, request_id=2)["result"]
        assert status["state"] == "failed", status
        assert process.poll() is None, "the app ended when its settings could not be written"

        if german:
            doctor = call(sock, "doctor", {}, request_id=3)["result"]
            disk = next(check for check in doctor["checks"] if check["id"] == "disk")
            assert re.match(r"^(Only )?\d+\.\d GB free", disk["detail"]), disk

        # Requests with a 4 MiB tool name: what the app keeps of them (its log) stays bounded.
        name = "n" * (4 * 1024 * 1024)
        before = resident_bytes(process.pid)
        for number in range(20):
            answer = exchange(sock, json.dumps({"id": number, "tool": name, "arguments": {}}).encode())
            assert answer["error"]["code"] in ("not_implemented", "unknown_tool"), answer["error"]["code"]
            assert len(answer["error"]["hint"]) < 2000, len(answer["error"]["hint"])
        grown = resident_bytes(process.pid) - before
        assert grown < 64 * 1024 * 1024, f"the app grew by {grown} bytes over 20 requests"

        # A request of exactly the largest frame, nearly all tool name.
        head, tail = b'{"id":77,"tool":"', b'","arguments":{}}'
        payload = head + b"t" * (MAX_FRAME - len(head) - len(tail)) + tail
        assert len(payload) == MAX_FRAME
        answer = exchange(sock, payload)
        assert answer["id"] == 77 and len(answer["error"]["hint"]) < 2000, answer["error"]
        assert call(sock, "_hello", {}, request_id=4)["result"]["pid"] == process.pid
    finally:
        stop(process)
    with open(log, errors="replace") as file:
        errors = file.read()
    assert "could not be stored" in errors, "the failed settings write was not logged: " + errors[-2000:]


def fifo_settings(app, work):
    home = os.path.join(work, "fifo")
    os.makedirs(home)
    folder = settings_folder(home, app)
    os.makedirs(folder)
    os.mkfifo(os.path.join(folder, "defaults.json"))
    process, sock = start(app, app_env(home), os.path.join(work, "fifo.log"))
    try:
        assert call(sock, "_hello", {})["result"]["pid"] == process.pid
    finally:
        stop(process)


def overlapping_requests_on_the_display(app, work, in_flight=8, calls_each=300):
    """`calls_each` requests of each of doctor, list_targets and update_status, `in_flight` at a time, each
    on a connection of its own, to the app on the session's X display."""
    assert os.environ.get("DISPLAY"), "--desktop runs inside tests/x11/x11-session.sh"
    home = os.path.join(work, "overlapping")
    os.makedirs(home)
    env = app_env(home, {"DISPLAY": os.environ["DISPLAY"], "QT_QPA_PLATFORM": "xcb"})
    log = os.path.join(work, "overlapping.log")
    process, sock = start(app, env, log)
    requests = [(number, tool) for number, tool in
                enumerate(["doctor", "list_targets", "update_status"] * calls_each)]
    lock = threading.Lock()
    failures = []
    displays = set()

    def client(share):
        for number, tool in share:
            try:
                answer = exchange(sock, json.dumps({"id": number, "tool": tool, "arguments": {}}).encode(),
                                  timeout=60)
                assert answer["id"] == number and ("result" in answer or "error" in answer), answer
                if tool == "doctor":
                    row = next(check for check in answer["result"]["checks"] if check["id"] == "displays")
                    with lock:
                        displays.add(row["detail"])
            except Exception as error:  # every failure is kept; the first few are shown
                with lock:
                    failures.append(f"{tool} #{number}: {error!r}")
                if process.poll() is not None:
                    return

    try:
        clients = [threading.Thread(target=client, args=(requests[index::in_flight],))
                   for index in range(in_flight)]
        began = time.monotonic()
        for thread in clients:
            thread.start()
        for thread in clients:
            thread.join()
        alive = process.poll() is None
        print(f"{len(requests)} overlapping requests, {in_flight} in flight, took "
              f"{time.monotonic() - began:.1f} s")
    finally:
        stop(process)
    with open(log, errors="replace") as file:
        tail = file.read()[-3000:]
    assert alive, f"the app ended (status {process.returncode}) under overlapping requests: {tail}"
    assert not failures, f"{len(failures)} requests unanswered, first {failures[:3]}: {tail}"
    # The doctor counted the session's one monitor through its X connection, not through Qt.
    assert displays == {"One display."}, displays


def main():
    app = sys.argv[1]
    desktop = sys.argv[2:] == ["--desktop"]
    work = tempfile.mkdtemp(prefix="cmhostile")
    try:
        if desktop:
            overlapping_requests_on_the_display(app, work)
        else:
            unwritable_settings_and_hostile_requests(app, work)
            fifo_settings(app, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("hostile client test passed")


if __name__ == "__main__":
    main()
