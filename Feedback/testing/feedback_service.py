#!/usr/bin/env python3
"""A feedback service of the v1 contract on 127.0.0.1, for tests of the client, the uploader and
the built app. It keeps reports, parts and states in memory and takes faults to inject through
POST /_control: {"inject": [{"method": "PUT", "path": "/parts/2", "status": 503 | "hang" | "reset"
| "redirect", "times": 2}], "part_size": 4, "ticket": {... keys that replace the ticket's ...}}.
GET /_state gives every report with its parts' sizes and how often each part arrived. The port is
written to the file named by the first argument once the server listens."""

import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {"reports": {}, "next": 1, "part_size": 1024 * 1024, "inject": [], "ticket": {}, "requests": []}


def injected(method, path):
    for fault in STATE["inject"]:
        if fault["method"] == method and fault["path"] in path:
            fault["times"] -= 1
            if fault["times"] <= 0:
                STATE["inject"].remove(fault)
            return fault["status"]
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def json_answer(self, status, value):
        self.answer(status, json.dumps(value).encode(), {"Content-Type": "application/json"})

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def handle_any(self, method):
        data = self.body()
        path = self.path
        with LOCK:
            STATE["requests"].append(method + " " + path)
            if path == "/_control":
                control = json.loads(data or b"{}")
                STATE["inject"].extend(control.get("inject", []))
                STATE["part_size"] = control.get("part_size", STATE["part_size"])
                STATE["ticket"] = control.get("ticket", STATE["ticket"])
                return self.json_answer(200, {})
            if path == "/_state":
                return self.json_answer(200, {"reports": STATE["reports"], "requests": STATE["requests"]})
            fault = injected(method, path)
        if fault == "hang":
            time.sleep(30)
            return self.answer(200)
        if fault == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.connection.close()
            return None
        if fault == "redirect":
            return self.answer(302, b"", {"Location": "https://example.invalid/elsewhere"})
        if isinstance(fault, int):
            return self.json_answer(fault, {"error": "injected", "hint": "Injected %d." % fault})
        with LOCK:
            return self.route(method, [p for p in path.split("/") if p], data)

    def route(self, method, segments, data):
        base = segments.index("v1") if "v1" in segments else -1
        segments = segments[base:] if base >= 0 else segments
        if method == "POST" and segments == ["v1", "feedback"]:
            report = json.loads(data)
            size = STATE["part_size"]
            ident = "fb_%d" % STATE["next"]
            STATE["next"] += 1
            attachments = []
            for index, file in enumerate(report.get("attachments", [])):
                parts = max(1, -(-file["size"] // size))
                attachments.append({"id": "att%d" % (index + 1), "name": file["name"], "parts": parts})
            ticket = {"id": ident, "upload_token": "token-" + ident, "part_size": size, "attachments": attachments}
            ticket.update(STATE["ticket"])
            STATE["reports"][ident] = {"report": report, "token": ticket["upload_token"], "parts": {},
                                       "arrivals": {}, "completed": False, "cancelled": False,
                                       "attachments": attachments}
            return self.json_answer(201, ticket)
        if len(segments) < 3 or segments[2] not in STATE["reports"]:
            return self.json_answer(404, {"error": "not_found", "hint": "No such report."})
        stored = STATE["reports"][segments[2]]
        if self.headers.get("Authorization") != "Bearer " + stored["token"]:
            return self.json_answer(401, {"error": "unauthorized", "hint": "Bad token."})
        if method == "PUT" and len(segments) == 7:
            key = segments[4] + "/" + segments[6]
            stored["parts"][key] = len(data)
            stored["arrivals"][key] = stored["arrivals"].get(key, 0) + 1
            return self.answer(200)
        if method == "GET" and len(segments) == 3:
            done = {}
            for key in stored["parts"]:
                attachment, part = key.split("/")
                done.setdefault(attachment, []).append(int(part))
            return self.json_answer(200, {"attachments": [{"id": a, "done": p} for a, p in done.items()]})
        if method == "POST" and segments[3:] == ["complete"]:
            stored["completed"] = True
            return self.json_answer(200, {})
        if method == "DELETE" and len(segments) == 3:
            stored["cancelled"] = True
            return self.answer(204)
        return self.json_answer(400, {"error": "bad_request", "hint": "Unknown request."})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(sys.argv[1] + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    import os
    os.rename(sys.argv[1] + ".part", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
