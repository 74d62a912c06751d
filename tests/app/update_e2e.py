#!/usr/bin/env python3
"""An update end to end with the built app, without a second build: a copy of the built bundle is
the installed app (build 1), carrying a test key in its Info.plist and signed with it; a newer copy
(build 2, same key) is served as a signed archive from a feed on 127.0.0.1.

It shows: a tampered archive is refused and leaves the installed bundle as it was; the genuine one
is found, downloaded and verified, and then waits, reported by update_status as ready_to_install
with the reason, while agent tool calls run (the doctor's connection check held open by a local
proxy), through several of the app's ticks (shortened for the test); once idle, the app writes the update marker,
swaps the bundle and relaunches, and the new process answers "_hello" as build 2 from the same
path. The agent's ten-minute "working" window is not exercised (it needs an open filming session,
which this build's studio never has).

Usage: update_e2e.py <built Clipmoor.app> <clipmoor-sign-bundle>"""
import hashlib
import http.server
import json
import os
import plistlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from app_channel import call, read_line

OLD_BUILD = 1
NEW_BUILD = 2
# The app's update tick, shortened from 15 s through CLIPMOOR_APP_TEST_TIMEOUTS.
TICK = 0.25


def wait_for(what, condition, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


def edit_info(bundle, **values):
    path = os.path.join(bundle, "Contents", "Info.plist")
    with open(path, "rb") as file:
        info = plistlib.load(file)
    info.update(values)
    with open(path, "wb") as file:
        plistlib.dump(info, file)
    return info


def read_text(path):
    try:
        with open(path) as file:
            return file.read()
    except OSError:
        return None


def info_of(bundle):
    with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as file:
        return plistlib.load(file)


def tree_digest(bundle):
    """Every entry of the bundle with its kind, mode and contents."""
    entries = []
    for folder, folders, files in os.walk(bundle):
        folders.sort()
        for name in sorted(folders + files):
            path = os.path.join(folder, name)
            status = os.lstat(path)
            if os.path.islink(path):
                content = os.readlink(path).encode()
            elif os.path.isfile(path):
                with open(path, "rb") as file:
                    content = hashlib.sha256(file.read()).hexdigest().encode()
            else:
                content = b""
            entries.append((os.path.relpath(path, bundle), status.st_mode, content))
    return entries


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def processes_with_home(home):
    """Every live process started with this test's HOME: the app, its relaunch and their helpers."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as file:
                environ = file.read().split(b"\0")
        except OSError:
            continue
        if f"HOME={home}".encode() in environ and alive(int(name)):
            found.append(int(name))
    return found


def stop_pid(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 30
    while alive(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    if alive(pid):
        os.kill(pid, signal.SIGKILL)
        raise AssertionError(f"process {pid} ignored SIGTERM")


class FeedServer:
    """The update service: a feed and an archive from memory, on a free loopback port."""

    def __init__(self):
        self.files = {}
        files = self.files

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = files.get(self.path.split("?")[0])
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class HoldingProxy:
    """An https proxy on loopback that accepts connections and never answers, so each doctor call
    stays in flight for its connection check's 4 s; release() drops them all."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.held = []
        self.accepted = 0
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.held.append(conn)
                self.accepted += 1

    def release(self):
        with self.lock:
            for conn in self.held:
                conn.close()
            self.held.clear()

    def close(self):
        # Closing alone does not wake the accepting thread on Linux.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join()
        self.release()


class BusyAgent:
    """Two overlapping loops of doctor calls, so that at every moment a counted tool call runs."""

    def __init__(self, sock):
        self.sock = sock
        self.running = threading.Event()
        self.running.set()
        self.errors = []
        self.threads = [threading.Thread(target=self.loop, args=(delay,)) for delay in (0, 2)]
        for thread in self.threads:
            thread.start()

    def loop(self, delay):
        time.sleep(delay)
        while self.running.is_set():
            try:
                answer = call(self.sock, "doctor", {"platform": "macos"})
                if "result" not in answer:
                    self.errors.append(answer)
            except OSError as error:
                self.errors.append(repr(error))

    def stop(self):
        self.running.clear()

    def join(self):
        for thread in self.threads:
            thread.join()


def status(sock, **arguments):
    return call(sock, "update_status", arguments, timeout=45)["result"]


def main():
    built, sign_tool = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="cmupd")
    home = os.path.join(work, "home")
    os.makedirs(home)
    installed = os.path.join(work, "Applications", "Clipmoor.app")
    newer = os.path.join(work, "release", "Clipmoor.app")
    feed = FeedServer()
    proxy = HoldingProxy()
    app = None
    busy = None
    try:
        key = os.path.join(work, "update-key.pem")
        public_key = subprocess.run([sign_tool, "generate-key", key], check=True, capture_output=True,
                                    text=True).stdout.strip()

        # The installed build 1 and the released build 2, both trusting the test key.
        shutil.copytree(built, installed, symlinks=True)
        info = edit_info(installed, CFBundleVersion=str(OLD_BUILD), CMUpdatePublicKey=public_key)
        subprocess.run([sign_tool, "sign", key, installed], check=True)
        shutil.copytree(installed, newer, symlinks=True)
        edit_info(newer, CFBundleVersion=str(NEW_BUILD), CFBundleShortVersionString="2.0.0")
        archive = os.path.join(work, "Clipmoor-2.0.0.tar.gz")
        length, signature = subprocess.run([sign_tool, "archive", key, newer, archive], check=True,
                                           capture_output=True, text=True).stdout.split()
        with open(archive, "rb") as file:
            genuine = file.read()
        assert len(genuine) == int(length)
        # Same length, one byte changed: the feed's signature no longer matches.
        middle = len(genuine) // 2
        tampered = genuine[:middle] + bytes([genuine[middle] ^ 0xFF]) + genuine[middle + 1:]

        feed.files["/Clipmoor-2.0.0.tar.gz"] = tampered
        feed.files["/appcast.xml"] = f"""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:clipmoor="https://clipmoor.app/xmlns/update">
  <channel>
    <item>
      <title>Clipmoor 2.0.0</title>
      <clipmoor:displayVersion>2.0.0</clipmoor:displayVersion>
      <clipmoor:build>{NEW_BUILD}</clipmoor:build>
      <enclosure url="{feed.url}/Clipmoor-2.0.0.tar.gz" length="{length}" type="application/gzip"
                 clipmoor:edSignature="{signature}"/>
    </item>
  </channel>
</rss>
""".encode()

        config = os.path.join(home, "config")
        defaults = os.path.join(config, info["CFBundleIdentifier"], "defaults.json")
        os.makedirs(os.path.dirname(defaults))
        with open(defaults, "w") as file:
            json.dump({"UpdateFeedURL": f"{feed.url}/appcast.xml", "UpdateAutomaticallyChecks": "true",
                       "UpdateAutomaticallyDownloads": "true"}, file)

        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen",
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=config,
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=home,
                   https_proxy=proxy.url, HTTPS_PROXY=proxy.url, no_proxy="127.0.0.1", NO_PROXY="127.0.0.1",
                   CLIPMOOR_APP_TEST_TIMEOUTS=json.dumps({"update_tick_s": TICK}))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "CLIPMOOR_APP", "http_proxy", "HTTP_PROXY", "all_proxy",
                     "ALL_PROXY"):
            env.pop(name, None)

        executable = os.path.join(installed, "Contents", "MacOS", "Clipmoor")
        app = subprocess.Popen([executable, "--background"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        ready = read_line(app, 60)
        assert "is ready on " in ready, ready
        sock = ready.split("is ready on ")[1].strip().rstrip(".")
        marker = os.path.join(os.path.dirname(sock), "updating.json")

        # "_hello" starts the first check; the tampered archive is refused.
        before = tree_digest(installed)
        assert call(sock, "_hello", {})["result"]["build"] == OLD_BUILD
        refused = wait_for("the tampered archive to fail",
                           lambda: (s := status(sock))["state"] == "failed" and s, 60)
        assert "signature" in refused["last_error"], refused
        assert refused["available"]["build"] == NEW_BUILD, refused
        assert tree_digest(installed) == before, "a refused update changed the installed bundle"
        assert os.listdir(os.path.dirname(installed)) == ["Clipmoor.app"], "the refused download left files"

        # The genuine archive, while an agent keeps tool calls running.
        feed.files["/Clipmoor-2.0.0.tar.gz"] = genuine
        busy = BusyAgent(sock)
        wait_for("two doctor calls in flight", lambda: proxy.accepted >= 2, 20)
        status(sock, check=True)
        waiting = wait_for("the downloaded update to wait",
                           lambda: (s := status(sock))["state"] == "ready_to_install" and s, 60)
        assert waiting["waiting_for"] == "an agent tool call is running", waiting
        assert waiting["available"] == {"version": "2.0.0", "build": NEW_BUILD}, waiting
        assert "(waiting: an agent tool call is running)" in waiting["next_step"], waiting
        # Several more ticks pass while busy: still waiting, still build 1.
        time.sleep(4 * TICK)
        still = status(sock)
        assert still["state"] == "ready_to_install" and still["app"]["build"] == OLD_BUILD, still
        assert app.poll() is None and not os.path.exists(marker)
        assert tree_digest(installed) == before, "the update was installed while a tool call ran"

        # Idle: within a tick the marker appears, the bundle is swapped and the app relaunches.
        busy.stop()
        proxy.release()
        busy.join()
        assert not busy.errors, busy.errors
        # The relaunched app removes the marker as it starts: watch closely.
        written = json.loads(wait_for("the update marker", lambda: read_text(marker), 15, step=0.02))
        marked = (written["pid"], written["from_build"], written["to_build"])
        assert marked == (app.pid, OLD_BUILD, NEW_BUILD), written
        assert app.wait(timeout=30) == 0, "the old app did not quit cleanly"

        def relaunched():
            try:
                hello = call(sock, "_hello", {})["result"]
            except OSError:
                return None
            return hello if hello["pid"] != app.pid else None
        hello = wait_for("the relaunched app", relaunched, 30)
        assert hello["build"] == NEW_BUILD and hello["version"] == "2.0.0", hello
        assert hello["bundle_path"] == installed, hello
        assert os.readlink(f"/proc/{hello['pid']}/exe") == executable
        assert info_of(installed)["CFBundleVersion"] == str(NEW_BUILD)
        after = status(sock)
        assert after["app"] == {"version": "2.0.0", "build": NEW_BUILD, "path": installed}, after
        # The relaunched app removed the previous bundle kept beside it.
        wait_for("the previous bundle to go",
                 lambda: os.listdir(os.path.dirname(installed)) == ["Clipmoor.app"], 10)
        stop_pid(hello["pid"])
        assert not os.path.exists(sock), "the socket outlived the relaunched app"
        left = processes_with_home(home)
        assert not left, f"processes left running: {left}"
    finally:
        if busy:
            busy.stop()
        proxy.close()
        if busy:
            busy.join()
        feed.close()
        if app and app.poll() is None:
            app.kill()
            app.wait()
        for pid in processes_with_home(home):
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(work, ignore_errors=True)
    print("update end-to-end test passed")


if __name__ == "__main__":
    main()
