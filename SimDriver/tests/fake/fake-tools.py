#!/usr/bin/python3 -S
"""Stand-in for xcrun (simctl), xcodebuild, AXe and ps, chosen by the name it is run under.

Installed as links beside `scenario.json` (what the machine has and which commands fail), it keeps
the simulators' state in `state.json`, answers in the shapes of the real tools (extra keys
included), refuses argv the real tool would refuse, and appends one JSON line per run to `log.jsonl`
(tool, argv, stdin, chosen environment, niceness, pid).

Scenario keys (all optional):
  devices      {runtime id: [device objects]}  initial simulators
  runtimes     [runtime objects]                `simctl list runtimes -j`
  devicetypes  [device-type objects]            `simctl list devicetypes -j`
  projects     {path: {"kind": "project"|"workspace", "schemes": [...], "warnings": "text"}}
  build        {"exit", "stdout", "stderr", "app": {Info.plist keys}, "product": "Demo.app"}
  settings     [build-settings elements]; "$DERIVED" in a string is the -derivedDataPath value
  settings_prefix  text printed before the settings JSON
  cpu          [load, ...] CPU use of a booted simulator's busy child per ps run (last repeats)
  describe_ui  a JSON value printed by `axe describe-ui` ("$TYPED", "$TOUCHES" and "$APP" in its texts become
               the text typed so far, the number of touches and the running app), or {"text": raw output}
  axe_version  text of `axe --version`
  broker       {"mode": "ready"|"error"|"never_ready"|"late"|"crash"|"silent", "delay": s, "error": text,
                "reply": answer object}
  record       {"mode": "ok"|"no_marker"|"split"|"split_utf8"|"ignore_sigint"|"fail"|"fail_early", "size": [w, h],
                "delay": s before the marker}  `simctl io <udid> recordVideo`: ffmpeg -re films `screen.txt`
  screenshot   {"size": [w, h]}                 `simctl io <udid> screenshot` writes a real PNG of that size
  crash        {"folder": path, "process": name, "launch_fails": bool}  a launch writes a crash report
                (.ips) into the folder and leaves the app not running (or fails, with launch_fails)
  faults       [{"match": [tool, arg, ...], "exit": n, "stderr": text, "stdout": text,
                 "hang": true, "slow": seconds, "times": n}]  the first matching fault applies
"""

import fcntl
import json
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.realpath(sys.argv[0]))
TOOL = os.path.basename(sys.argv[0])
ARGS = sys.argv[1:]


def load(name, default):
    try:
        with open(os.path.join(HERE, name)) as f:
            return json.load(f)
    except FileNotFoundError:
        return default


SCENARIO = load("scenario.json", {})


def state_lock():
    handle = open(os.path.join(HERE, "state.lock"), "a")
    fcntl.flock(handle, fcntl.LOCK_EX)
    return handle


def read_state():
    state = load("state.json", None)
    if state is None:
        state = {"devices": SCENARIO.get("devices", {}), "counters": {}, "installed": {}, "running": {}}
    return state


def write_state(state):
    path = os.path.join(HERE, "state.json")
    with open(path + ".tmp", "w") as f:
        json.dump(state, f, indent=1)
    os.replace(path + ".tmp", path)


def log(stdin_text):
    env = {k: v for k, v in os.environ.items() if k.startswith("SIMCTL_CHILD_") or k.startswith("AXE_")}
    entry = {"tool": TOOL, "argv": ARGS, "stdin": stdin_text, "env": env, "nice": os.nice(0), "pid": os.getpid()}
    line = (json.dumps(entry) + "\n").encode()
    fd = os.open(os.path.join(HERE, "log.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    os.write(fd, line)
    os.close(fd)


def out(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def fail(status, message):
    sys.stderr.write(message + "\n")
    sys.exit(status)


def apply_faults(words):
    for index, fault in enumerate(SCENARIO.get("faults", [])):
        match = fault["match"]
        if words[: len(match)] != match:
            continue
        with state_lock():
            state = read_state()
            used = state["counters"].get(str(index), 0)
            if "times" in fault and used >= fault["times"]:
                continue
            state["counters"][str(index)] = used + 1
            write_state(state)
        if fault.get("slow"):
            time.sleep(fault["slow"])
        if fault.get("hang"):
            time.sleep(3600)
        if "exit" in fault:
            out(fault.get("stdout", ""))
            sys.stderr.write(fault.get("stderr", ""))
            sys.exit(fault["exit"])
        return


def fnv1a(text):
    h = 0xCBF29CE484222325
    for b in text.encode():
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return format(h, "x")


# MARK: the fake's screen

def set_screen(change):
    """Keeps `screen.txt` (what recordings film and screenshots colour) in step with the fake's state."""
    with state_lock():
        state = read_state()
        screen = state.setdefault("screen", {"app": "", "touches": 0, "typed": ""})
        change(screen)
        write_state(state)
        text = "%s\ntouches %d\n%s\n" % (screen["app"] or "home", screen["touches"], screen["typed"][-40:])
        path = os.path.join(HERE, "screen.txt")
        with open(path + ".tmp", "w") as f:
            f.write(text)
        os.replace(path + ".tmp", path)
    return text


def screen_values(snapshot):
    """The snapshot with "$TYPED", "$TOUCHES" and "$APP" in its texts replaced by the fake's screen."""
    screen = read_state().get("screen", {"app": "", "touches": 0, "typed": ""})

    def fill(value):
        if isinstance(value, str):
            return (value.replace("$TYPED", screen["typed"]).replace("$TOUCHES", str(screen["touches"]))
                    .replace("$APP", screen["app"]))
        if isinstance(value, list):
            return [fill(v) for v in value]
        if isinstance(value, dict):
            return {k: fill(v) for k, v in value.items()}
        return value

    return fill(snapshot)


def png_bytes(width, height, rgb):
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


def write_crash_report(bundle):
    config = SCENARIO.get("crash")
    if not config:
        return False
    process = config.get("process", "Demo")
    os.makedirs(config["folder"], exist_ok=True)
    name = "%s-%s-%d.ips" % (process, time.strftime("%Y-%m-%d-%H%M%S"), os.getpid())
    header = {"app_name": process, "bundleID": bundle, "bug_type": "309"}
    body = {"procName": process, "exception": {"type": "EXC_CRASH", "signal": "SIGABRT"},
            "faultingThread": 0, "threads": [{"frames": [{"symbol": "fatalError", "imageIndex": 0}]}],
            "usedImages": [{"name": process}]}
    with open(os.path.join(config["folder"], name), "w") as f:
        f.write(json.dumps(header) + "\n" + json.dumps(body, indent=1))
    return True


def record_video(udid, path):
    import signal
    import subprocess
    config = SCENARIO.get("record", {})
    mode = config.get("mode", "ok")
    if mode == "fail_early":
        fail(1, "Error: recording could not start: the simulator display is unavailable")
    interrupted = []
    children = []

    def on_interrupt(*_):
        entry = {"tool": "signal", "argv": ["SIGINT", "recordVideo", udid], "pid": os.getpid()}
        fd = os.open(os.path.join(HERE, "log.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        os.write(fd, (json.dumps(entry) + "\n").encode())
        os.close(fd)
        interrupted.append(True)
        if mode == "ignore_sigint":
            return
        for child in children:  # exactly one: a second interrupt makes ffmpeg drop the movie's index
            if child.poll() is None and len(interrupted) == 1:
                child.send_signal(signal.SIGINT)

    def on_terminate(*_):
        for child in children:
            child.kill()
        os._exit(143)

    def die_with_parent():
        import ctypes
        ctypes.CDLL(None).prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL: no ffmpeg outlives a killed tool

    signal.signal(signal.SIGINT, on_interrupt)
    signal.signal(signal.SIGTERM, on_terminate)
    set_screen(lambda screen: None)
    width, height = config.get("size", [402, 874])
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    textfile = os.path.join(HERE, "screen.txt").replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")
    draw = ("drawtext=fontfile=%s:textfile=%s:reload=1:fontsize=%d:fontcolor=white:x=20:y=h/3:line_spacing=12"
            % (font, textfile, max(12, width // 14)))
    # In a session of its own, so only the interrupt this tool forwards reaches it. Frames are stamped
    # with the wall clock, so the movie lasts as long as the filming although a loaded machine gives
    # ffmpeg too little time for every frame.
    progress = os.path.join(HERE, "record-progress-%d.txt" % os.getpid())
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-progress", progress, "-stats_period", "0.02",
         "-re", "-use_wallclock_as_timestamps", "1", "-f", "lavfi", "-i",
         "color=c=0x203050:s=%dx%d:r=30" % (width, height), "-vf", draw, "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-f", "mov", "-y", path],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
        preexec_fn=die_with_parent)
    children.append(ffmpeg)

    # ffmpeg creates the movie before it has loaded its encoder; the take starts with its first frame,
    # which a loaded machine may hold back for a second or more.
    def first_frame_encoded():
        try:
            with open(progress) as report:
                return any(line.startswith("frame=") and line.strip() != "frame=0" for line in report)
        except OSError:
            return False

    started = time.time()
    while not first_frame_encoded() and ffmpeg.poll() is None and time.time() - started < 10:
        time.sleep(0.01)
    time.sleep(config.get("delay", 0))
    err = sys.stderr.buffer
    if mode == "no_marker":
        err.write(b"Waiting for the display...\n")
        err.flush()
    elif mode == "split":
        for part in (b"Recording st", b"arted on 'iPhone'\n"):
            err.write(part)
            err.flush()
            time.sleep(0.2)
    elif mode == "split_utf8":
        for part in (b"Pr\xc3", b"\xa9paration. Recording st", b"arted\n"):
            err.write(part)
            err.flush()
            time.sleep(0.2)
    else:
        err.write(b"Recording started\n")
        err.flush()
    if mode == "fail":  # films nothing, and fails once interrupted
        ffmpeg.kill()
        ffmpeg.wait()
        if os.path.exists(path):
            os.remove(path)
        while not interrupted:
            time.sleep(0.01)
        fail(1, "Error: the video could not be written: the encoder failed")
    if mode == "ignore_sigint":
        while True:
            time.sleep(3600)
    while ffmpeg.poll() is None:
        try:
            ffmpeg.wait()
        except InterruptedError:
            pass
    err.write(b"Wrote video to: " + path.encode() + b"\n")
    err.flush()
    ok = os.path.isfile(path) and os.path.getsize(path) > 0
    sys.exit(0 if ok else 1)


# MARK: simctl

def all_devices(state):
    for runtime, group in state["devices"].items():
        for device in group:
            yield runtime, device


def find_device(state, udid):
    for runtime, device in all_devices(state):
        if device["udid"] == udid:
            return runtime, device
    return None, None


def require_device(state, udid):
    runtime, device = find_device(state, udid)
    if device is None:
        fail(148, "Invalid device or device pair: " + udid)
    return runtime, device


def require_booted(state, udid):
    runtime, device = require_device(state, udid)
    if device["state"] != "Booted":
        fail(149, "Unable to lookup in current state: " + device["state"])
    return device


def new_udid():
    h = os.urandom(16).hex().upper()
    return "%s-%s-4%s-A%s-%s" % (h[:8], h[8:12], h[13:16], h[17:20], h[20:32])


def new_device(name, type_id, runtime):
    return {
        "udid": new_udid(),
        "name": name,
        "state": "Shutdown",
        "deviceTypeIdentifier": type_id,
        "isAvailable": True,
        "dataPath": "/Users/me/Library/Developer/CoreSimulator/Devices/x/data",
        "logPath": "/Users/me/Library/Logs/CoreSimulator/x",
    }


PRIVACY = {"all", "calendar", "contacts-limited", "contacts", "location", "location-always", "photos-add",
           "photos", "media-library", "microphone", "motion", "reminders", "siri", "camera"}


set_screen_later = []
recordings = []


def simctl(words):
    if not words:
        fail(64, "usage: simctl [--set <path>] [--profiles <path>] <subcommand> ...")
    command, rest = words[0], words[1:]
    with state_lock():
        state = read_state()
        result = simctl_command(state, command, rest)
        write_state(state)
    for change in set_screen_later:
        set_screen(change)
    out(result)
    for udid, path in recordings:
        record_video(udid, path)


def simctl_command(state, command, rest):
    if command == "list":
        if rest == ["devices", "-j"]:
            return json.dumps({"devices": state["devices"]}, indent=2) + "\n"
        if rest == ["runtimes", "-j"]:
            return json.dumps({"runtimes": SCENARIO.get("runtimes", [])}, indent=2) + "\n"
        if rest == ["devicetypes", "-j"]:
            return json.dumps({"devicetypes": SCENARIO.get("devicetypes", [])}, indent=2) + "\n"
        fail(64, "Usage: simctl list [-j | --json] [-v] [devices|devicetypes|runtimes|pairs] [<search term>|available]")
    if command == "create" and len(rest) == 3:
        name, type_id, runtime = rest
        if type_id not in [t["identifier"] for t in SCENARIO.get("devicetypes", [])]:
            fail(161, "Invalid device type: " + type_id)
        if runtime not in [r["identifier"] for r in SCENARIO.get("runtimes", [])]:
            fail(162, "Invalid runtime: " + runtime)
        device = new_device(name, type_id, runtime)
        state["devices"].setdefault(runtime, []).append(device)
        return device["udid"] + "\n"
    if command == "clone" and len(rest) == 2:
        runtime, source = require_device(state, rest[0])
        if source["state"] != "Shutdown":
            fail(164, "Unable to clone device in current state: " + source["state"])
        device = new_device(rest[1], source["deviceTypeIdentifier"], runtime)
        state["devices"][runtime].append(device)
        return device["udid"] + "\n"
    if command == "boot" and len(rest) == 1:
        _, device = require_device(state, rest[0])
        if device["state"] == "Booted":
            fail(149, "Unable to boot device in current state: Booted")
        device["state"] = "Booted"
        return ""
    if command == "bootstatus" and len(rest) == 2 and rest[1] == "-b":
        _, device = require_device(state, rest[0])
        device["state"] = "Booted"
        return "Device already booted, nothing to do.\n"
    if command == "shutdown" and len(rest) == 1:
        _, device = require_device(state, rest[0])
        if device["state"] != "Booted":
            fail(149, "Unable to shutdown device in current state: " + device["state"])
        device["state"] = "Shutdown"
        return ""
    if command == "delete" and len(rest) == 1:
        runtime, device = require_device(state, rest[0])
        state["devices"][runtime].remove(device)
        return ""
    if command == "spawn" and len(rest) >= 2:
        require_booted(state, rest[0])
        if rest[1:3] != ["defaults", "write"] or len(rest) < 5:
            fail(1, "spawn: unexpected program")
        return ""
    if command == "status_bar" and len(rest) >= 2 and rest[1] == "override":
        require_booted(state, rest[0])
        options = rest[2:]
        allowed = {"--time", "--batteryState", "--batteryLevel", "--wifiBars", "--cellularMode", "--cellularBars",
                   "--dataNetwork", "--wifiMode", "--operatorName"}
        if len(options) % 2 or any(o not in allowed for o in options[::2]):
            fail(64, "Usage: simctl status_bar <device> override <override arguments>")
        return ""
    if command == "ui" and len(rest) == 3 and rest[1] == "appearance":
        require_booted(state, rest[0])
        if rest[2] not in ("light", "dark"):
            fail(64, "Invalid appearance: " + rest[2])
        return ""
    if command == "privacy" and len(rest) == 4 and rest[1] == "grant":
        require_booted(state, rest[0])
        if rest[2] not in PRIVACY:
            fail(64, "Unknown service: " + rest[2])
        return ""
    if command == "addmedia" and len(rest) >= 2:
        require_booted(state, rest[0])
        for path in rest[1:]:
            if not os.path.exists(path):
                fail(2, "Failed to add media: no such file " + path)
        return ""
    if command == "location" and len(rest) == 3 and rest[1] == "set":
        require_booted(state, rest[0])
        if not re.fullmatch(r"-?[0-9.e+-]+,-?[0-9.e+-]+", rest[2]):
            fail(64, "Invalid coordinate: " + rest[2])
        return ""
    if command == "install" and len(rest) == 2:
        require_booted(state, rest[0])
        if not os.path.isfile(os.path.join(rest[1], "Info.plist")):
            fail(22, "Failed to install the requested application: missing bundle " + rest[1])
        state["installed"].setdefault(rest[0], []).append(rest[1])
        return ""
    if command == "uninstall" and len(rest) == 2:
        require_booted(state, rest[0])
        return ""
    if command == "terminate" and len(rest) == 2:
        require_booted(state, rest[0])
        if rest[1] not in state["running"].get(rest[0], []):
            fail(3, "found nothing to terminate")
        state["running"][rest[0]].remove(rest[1])
        set_screen_later.append(lambda screen: screen.update(app=""))
        return ""
    if command == "launch" and len(rest) >= 3 and rest[0] == "--terminate-running-process":
        require_booted(state, rest[1])
        if write_crash_report(rest[2]):
            if SCENARIO["crash"].get("launch_fails"):
                fail(1, "An error was encountered processing the command (domain=FBSOpenApplicationServiceErrorDomain, "
                        "code=1): The request to open \"%s\" failed." % rest[2])
            return rest[2] + ": 4242\n"
        running = state["running"].setdefault(rest[1], [])
        if rest[2] not in running:
            running.append(rest[2])
        set_screen_later.append(lambda screen: screen.update(app=rest[2]))
        return rest[2] + ": 4242\n"
    if command == "io" and len(rest) == 4 and rest[1] == "screenshot" and rest[2] == "--type=png":
        require_booted(state, rest[0])
        width, height = SCENARIO.get("screenshot", {}).get("size", [402, 874])
        seed = int(fnv1a(json.dumps(state.get("screen", {}), sort_keys=True)), 16)
        with open(rest[3], "wb") as f:
            f.write(png_bytes(width, height, [(seed >> shift) & 0xFF for shift in (0, 8, 16)]))
        return "Wrote screenshot to: " + rest[3] + "\n"
    if command == "io" and len(rest) == 5 and rest[1] == "recordVideo" and rest[2] == "--codec=h264" \
            and rest[3] == "--force":
        require_booted(state, rest[0])
        recordings.append((rest[0], rest[4]))
        return ""
    fail(64, "Unrecognized subcommand or arguments: " + " ".join([command] + rest))


# MARK: xcodebuild

BUILD_FLAGS = ["-destination", "generic/platform=iOS Simulator"]
BUILD_SETTINGS = ["-skipMacroValidation", "-skipPackagePluginValidation", "CODE_SIGN_STYLE=Manual",
                  "CODE_SIGN_IDENTITY=-", "DEVELOPMENT_TEAM=", "PROVISIONING_PROFILE_SPECIFIER=",
                  "ONLY_ACTIVE_ARCH=YES", "ARCHS=arm64"]


def plist_xml(values):
    items = "".join(f"\t<key>{k}</key>\n\t<string>{v}</string>\n" for k, v in values.items())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n' + items +
            "</dict>\n</plist>\n")


def substitute(value, derived):
    if isinstance(value, str):
        return value.replace("$DERIVED", derived)
    if isinstance(value, list):
        return [substitute(v, derived) for v in value]
    if isinstance(value, dict):
        return {k: substitute(v, derived) for k, v in value.items()}
    return value


def parse_build(words):
    """The 18 build arguments; anything else is refused as xcodebuild refuses unknown options."""
    if len(words) < 18 or words[0] not in ("-project", "-workspace") or words[2] != "-scheme" \
            or words[4] != "-configuration" or words[6:8] != BUILD_FLAGS or words[8] != "-derivedDataPath" \
            or words[10:18] != BUILD_SETTINGS:
        fail(64, "xcodebuild: error: invalid option '" + " ".join(words) + "'")
    return {"kind": words[0], "path": words[1], "scheme": words[3], "configuration": words[5],
            "derived": words[9], "rest": words[18:]}


def xcodebuild(words):
    if words[:2] == ["-list", "-json"] and len(words) == 4 and words[2] in ("-project", "-workspace"):
        project = SCENARIO.get("projects", {}).get(words[3])
        if project is None:
            fail(66, f"xcodebuild: error: '{words[3]}' does not exist.")
        name = os.path.splitext(os.path.basename(words[3]))[0]
        out(project.get("warnings", ""))
        key = "workspace" if words[2] == "-workspace" else "project"
        body = {"name": name, "schemes": project.get("schemes", [])}
        if key == "project":
            body.update({"configurations": ["Debug", "Release"], "targets": project.get("schemes", [])})
        out(json.dumps({key: body}, indent=2) + "\n")
        return
    request = parse_build(words)
    if request["rest"] == ["-quiet", "build"]:
        build = SCENARIO.get("build", {})
        out(build.get("stdout", ""))
        sys.stderr.write(build.get("stderr", ""))
        status = build.get("exit", 0)
        if status == 0 and "app" in build:
            folder = os.path.join(request["derived"], "Build/Products", request["configuration"] + "-iphonesimulator",
                                  build.get("product", "Demo.app"))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "Info.plist"), "w") as f:
                f.write(plist_xml(build["app"]))
        sys.exit(status)
    if request["rest"] == ["-showBuildSettings", "-json"]:
        out(SCENARIO.get("settings_prefix", ""))
        out(json.dumps(substitute(SCENARIO.get("settings", []), request["derived"]), indent=2) + "\n")
        return
    fail(64, "xcodebuild: error: unknown action " + " ".join(request["rest"]))


# MARK: ps

def ps(words):
    if words != ["-ax", "-o", "pid=,ppid=,pcpu=,command="]:
        fail(1, "ps: illegal argument")
    with state_lock():
        state = read_state()
        runs = state["counters"].get("ps", 0)
        state["counters"]["ps"] = runs + 1
        write_state(state)
    loads = SCENARIO.get("cpu", [0.0])
    load = loads[min(runs, len(loads) - 1)] if loads else 0.0
    lines = ["    1     0   0.0 /sbin/launchd", "  400     1   3.0 /usr/libexec/logd"]
    pid = 1000
    for _, device in all_devices(state):
        if device["state"] != "Booted":
            continue
        daemon = pid
        lines.append(f"{daemon:5d}     1   0.5 launchd_sim /Users/me/Library/Developer/CoreSimulator/Devices/"
                     f"{device['udid']}/data/var/run/launchd_bootstrap.plist")
        lines.append(f"{daemon + 1:5d} {daemon:5d} {load:5.1f} /Library/Developer/CoreSimulator/SpringBoard")
        lines.append(f"{daemon + 2:5d} {daemon + 1:5d}  90.0 /Library/Developer/CoreSimulator/grandchild")
        pid += 10
    out("\n".join(lines) + "\n")


# MARK: axe

TYPING = re.compile(r"type '.'|type \"'\"|sleep [0-9]+\.[0-9]{3}")


def axe(words, stdin_text):
    if words == ["--version"]:
        out(SCENARIO.get("axe_version", "AXe 1.1.1") + "\n")
        return
    if len(words) == 3 and words[0] == "describe-ui" and words[1] == "--udid":
        snapshot = SCENARIO.get("describe_ui", [])
        if isinstance(snapshot, dict) and "text" in snapshot:
            out(snapshot["text"])
        else:
            out(json.dumps(screen_values(snapshot)) + "\n")
        return
    if len(words) == 4 and words[0] == "batch" and words[1] == "--udid" and words[3] == "--stdin":
        if not stdin_text or not stdin_text.endswith("\n"):
            fail(1, "batch: no commands on standard input")
        typed = ""
        for line in stdin_text[:-1].split("\n"):
            if not TYPING.fullmatch(line):
                fail(1, "batch: cannot parse line: " + line)
            if line.startswith("type "):
                typed += line[6]
        set_screen(lambda screen: screen.update(typed=screen["typed"] + typed))
        return
    if len(words) == 4 and words[0] == "key" and words[2] == "--udid":
        if words[1] not in ("40", "41", "42", "43", "44"):
            fail(1, "key: unsupported keycode " + words[1])
        return
    if len(words) == 6 and words[0] == "button" and words[2] == "--duration" and words[4] == "--udid":
        if not re.fullmatch(r"[0-9]+\.[0-9]{2}", words[3]):
            fail(1, "button: bad duration")
        return
    if len(words) == 3 and words[0] == "hid-broker" and words[1] == "--udid":
        broker(words[2])
        return
    fail(64, "Error: Unexpected argument '" + " ".join(words) + "'")


def broker(udid):
    import signal
    import socket
    import threading
    config = SCENARIO.get("broker", {})
    mode = config.get("mode", "ready")
    with state_lock():
        state = read_state()
        launches = state["counters"].get("broker_launches", 0) + 1
        state["counters"]["broker_launches"] = launches
        write_state(state)
    if mode == "late":
        time.sleep(config.get("delay", 1))
    tmp = os.path.realpath(os.environ.get("TMPDIR", "/tmp"))
    folder = os.path.join(tmp, "axe-hid-%d" % os.getuid())
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, "%s-%d-v2.sock" % (fnv1a(udid), os.getpid()))
    lock = open(path + ".lifetime.lock", "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(32)

    def finish(*_):
        try:
            os.unlink(path)
        except OSError:
            pass
        os._exit(0)

    signal.signal(signal.SIGTERM, finish)
    served = [0]
    guard = threading.Lock()

    def serve(conn):
        with conn:
            conn.sendall((json.dumps({"ready": mode != "never_ready", "version": 2}) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            with open(os.path.join(HERE, "broker-requests.log"), "ab") as f:
                f.write(data)
            if b'"down"' in data:
                set_screen(lambda screen: screen.update(touches=screen["touches"] + 1))
            if mode == "silent":
                return
            if mode == "error":
                reply = {"error": config.get("error", "no such display")}
            else:
                reply = config.get("reply", {"ok": True, "error": None})
            conn.sendall((json.dumps(reply) + "\n").encode())
            with guard:
                served[0] += 1
                if mode == "crash" and launches == 1:
                    os._exit(1)  # dies without cleaning up: the socket file stays behind

    while True:
        conn, _ = server.accept()
        # SIGTERM must reach this thread: Python runs its handler only here, and a signal the kernel
        # gave a serving thread would leave accept() waiting. Serving threads start with it blocked.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})


def main():
    stdin_text = None
    if TOOL == "axe" and ARGS[:1] == ["batch"]:
        stdin_text = sys.stdin.read()
    log(stdin_text)
    apply_faults([TOOL] + ARGS)
    if TOOL == "xcrun":
        if not ARGS or ARGS[0] != "simctl":
            fail(72, "xcrun: error: unable to find utility \"%s\", not a developer tool or in PATH" %
                 (ARGS[0] if ARGS else ""))
        simctl(ARGS[1:])
    elif TOOL == "xcodebuild":
        xcodebuild(ARGS)
    elif TOOL == "ps":
        ps(ARGS)
    elif TOOL == "axe":
        axe(ARGS, stdin_text)
    else:
        fail(127, "fake-tools: unknown tool " + TOOL)


if __name__ == "__main__":
    main()
