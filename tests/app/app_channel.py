"""Talking to a running app from the end-to-end tests: one framed request over its socket, and
reading the lines it prints."""
import json
import os
import select
import socket
import struct
import time


def _read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise ConnectionError("the app closed the connection")
        data += chunk
    return data


def call(path, tool, arguments, request_id=1, timeout=15):
    """Sends one request on a new connection and returns the decoded response."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(timeout)
        conn.connect(path)
        payload = json.dumps({"id": request_id, "tool": tool, "arguments": arguments}).encode()
        conn.sendall(struct.pack(">I", len(payload)) + payload)
        (length,) = struct.unpack(">I", _read_exactly(conn, 4))
        return json.loads(_read_exactly(conn, length))


def read_line(process, timeout):
    """The next line of the process's output, or "" when none comes within the time-out."""
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
            return ""
        byte = os.read(process.stdout.fileno(), 1)
        if not byte:
            break
        line += byte
    return line.decode()
