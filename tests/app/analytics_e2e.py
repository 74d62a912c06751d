#!/usr/bin/env python3
"""The built app pointed at a local analytics server (CLIPMOOR_APP_TEST_ANALYTICS): its launch
reaches the server as "app_launched" and a tool call as "mcp_tool_called", in one batch sent at
quit, with the test key and the common properties; the key never shows on standard error. A copy
killed by SIGSEGV dies by it and leaves a crash report, which the next launch sends once as
"$exception" "signal_11"."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer

from app_channel import call, read_line

KEY = "cma_e2etestkey0123456789"


class Collector(BaseHTTPRequestHandler):
    batches = []
    heads = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("content-length", "0")))
        if self.path == "/t/batch/":
            Collector.heads.append({"content-type": self.headers.get("content-type")})
            Collector.batches.append(json.loads(body))
        self.send_response(200)
        self.send_header("content-length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def launch(app, env, errors_path):
    """The app started in the background, once it listens; its socket path as `socket`."""
    with open(errors_path, "ab") as errors:
        process = subprocess.Popen([app, "--background"], env=env, stdout=subprocess.PIPE, stderr=errors)
    ready = read_line(process, 60)
    assert "is ready on " in ready, ready
    process.socket = ready.split("is ready on ")[1].strip().rstrip(".")
    return process


def main():
    app = sys.argv[1]
    server = HTTPServer(("127.0.0.1", 0), Collector)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    home = tempfile.mkdtemp(prefix="cmanalytics")
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home,
               https_proxy="http://127.0.0.1:1", HTTPS_PROXY="http://127.0.0.1:1", CLIPMOOR_LOG_STDERR="1",
               CLIPMOOR_APP_TEST_ANALYTICS=json.dumps(
                   {"host": f"http://127.0.0.1:{server.server_port}/t", "key": KEY + "\n"}))
    for name in ("DISPLAY", "CLIPMOOR_APP", "no_proxy", "NO_PROXY"):
        env.pop(name, None)
    errors_path = os.path.join(home, "stderr.txt")
    try:
        process = launch(app, env, errors_path)
        sock = process.socket
        call(sock, "doctor", {}, request_id=2)
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=30) == 0
        events = [item for batch in Collector.batches for item in batch["batch"]]
        names = [item["event"] for item in events]
        assert "app_launched" in names, names
        assert Collector.batches[0]["api_key"] == KEY, "the key must be sent without its line break"
        assert Collector.heads[0]["content-type"] == "application/json", Collector.heads[0]
        tools = [item["properties"] for item in events if item["event"] == "mcp_tool_called"]
        assert [tool["tool"] for tool in tools] == ["doctor"], events
        launched = next(item for item in events if item["event"] == "app_launched")["properties"]
        assert launched["$os"] == "Linux" and launched["$lib"] == "clipmoor-linux", launched
        assert launched["is_first"] is True, launched
        with open(errors_path, errors="replace") as file:
            assert KEY not in file.read(), "the key was written to standard error"

        crashed = launch(app, env, errors_path)
        crashed.send_signal(signal.SIGSEGV)
        assert crashed.wait(timeout=60) == -signal.SIGSEGV, "the app must die by the signal it got"
        reports = [os.path.join(root, name) for root, _, names in os.walk(home) for name in names
                   if name.endswith(".ips")]
        assert len(reports) == 1 and os.path.basename(reports[0]).startswith("Clipmoor-"), reports
        for expected in (["signal_11"], []):
            Collector.batches.clear()
            quitting = launch(app, env, errors_path)
            quitting.send_signal(signal.SIGTERM)
            assert quitting.wait(timeout=30) == 0
            events = [item for batch in Collector.batches for item in batch["batch"]]
            types = [item["properties"]["$exception_list"][0]["type"] for item in events
                     if item["event"] == "$exception" and item["properties"]["kind"] == "crash"]
            assert types == expected, (expected, events)
        print("2 passed, 0 failed")
    finally:
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
