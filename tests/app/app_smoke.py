#!/usr/bin/env python3
"""The built app started offscreen with a fresh home: it listens, answers "_hello" and "doctor"
over the socket, a second copy of the same build gives way to it (its socket stays), and SIGTERM
shuts it down and removes the socket."""
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time


def call(path, tool, arguments, request_id=1):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(10)
        conn.connect(path)
        payload = json.dumps({"id": request_id, "tool": tool, "arguments": arguments}).encode()
        conn.sendall(struct.pack(">I", len(payload)) + payload)
        header = b""
        while len(header) < 4:
            header += conn.recv(4 - len(header))
        (length,) = struct.unpack(">I", header)
        body = b""
        while len(body) < length:
            body += conn.recv(length - len(body))
        return json.loads(body)


def main():
    app = sys.argv[1]
    home = tempfile.mkdtemp(prefix="cmapp")
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
    env.pop("DISPLAY", None)
    env.pop("CLIPMOOR_APP", None)
    first = subprocess.Popen([app, "--background"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        ready = first.stdout.readline()
        assert "is ready on " in ready, ready
        sock = ready.split("is ready on ")[1].strip().rstrip(".")
        hello = call(sock, "_hello", {})
        assert hello["result"]["pid"] == first.pid, hello
        assert hello["result"]["ipc_protocol"] == 2, hello
        doctor = call(sock, "doctor", {}, 2)
        assert doctor["result"]["checks"][0]["id"] == "app", doctor
        tap = call(sock, "tap", {}, 3)
        assert tap["error"]["code"] == "not_implemented", tap

        second = subprocess.run([app, "--background"], env=env, capture_output=True, text=True, timeout=30)
        assert second.returncode == 0, second
        assert "is ready" not in second.stdout, second.stdout
        assert os.path.exists(sock), "the quitting copy removed the live copy's socket"
        assert call(sock, "_hello", {})["result"]["pid"] == first.pid

        first.send_signal(signal.SIGTERM)
        assert first.wait(timeout=30) == 0
        assert not os.path.exists(sock), "the socket outlived the app"
    finally:
        if first.poll() is None:
            first.kill()
    print("app smoke test passed")


if __name__ == "__main__":
    main()
