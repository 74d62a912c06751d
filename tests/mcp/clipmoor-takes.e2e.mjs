// End to end of filming: the MCP SDK client starts the build's clipmoor-mcp, which launches the real
// app (offscreen, HOME of its own) with the fake simulator tool chain first on its PATH. The agent's
// whole road runs through it: list_targets, prepare_ios, launch_app, observe, tap, type_text (one
// masked), start_take, end_take, save_flow with German captions, replay_flow in two locales and
// retake. Every movie is judged by ffprobe, every log and flow is read back (the flows by
// python3-yaml). Usage: node clipmoor-takes.e2e.mjs <Clipmoor.app> <fake-tools.py>. Exits 77
// (skipped) when the SDK is not installed.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
    chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync,
    symlinkSync, writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, stop } from "./e2e-support.mjs";

const { server, app, extras: [fakeTools] } = bundleFromArguments("clipmoor-takes.e2e.mjs", "fake-tools.py");

const { Client, StdioClientTransport } = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmtakes-"));
const tools = join(home, "tools");  // the fake and its state
const bin = join(home, "bin");      // what the app finds on its PATH
const developer = join(home, "Applications/Xcode.app/Contents/Developer");
for (const folder of [tools, bin, developer, join(home, "tmp"), join(home, "work")]) mkdirSync(folder, { recursive: true });

// The fake: xcrun simctl, xcodebuild, axe and ps. xcrun's own xcodebuild questions (the doctor's and
// the preflight's) are answered by a small wrapper that hands everything else to the fake.
copyFileSync(fakeTools, join(tools, "fake-tools.py"));
chmodSync(join(tools, "fake-tools.py"), 0o755);
for (const name of ["xcrun", "xcodebuild", "axe", "ps"]) symlinkSync(join(tools, "fake-tools.py"), join(tools, name));
const script = (path, text) => { writeFileSync(path, text); chmodSync(path, 0o755); };
script(join(bin, "xcrun"), `#!/bin/sh
if [ "$1" = xcodebuild ] && [ "$2" = -version ]; then printf 'Xcode 26.0\\nBuild version 17A324\\n'; exit 0; fi
if [ "$1" = xcodebuild ] && [ "$2" = -checkFirstLaunchStatus ]; then exit 0; fi
exec "${tools}/xcrun" "$@"
`);
script(join(bin, "xcode-select"), `#!/bin/sh\necho "${developer}"\n`);
symlinkSync(join(tools, "xcodebuild"), join(bin, "xcodebuild"));
symlinkSync(join(tools, "ps"), join(bin, "ps"));

const screen = [{
    type: "Application", AXLabel: "Demo", frame: { x: 0, y: 0, width: 402, height: 874 },
    children: [
        { type: "Heading", AXLabel: "Welcome", frame: { x: 20, y: 40, width: 200, height: 30 } },
        { type: "Button", AXLabel: "Go", frame: { x: 20, y: 100, width: 80, height: 44 } },
        { type: "TextField", AXLabel: "Password", frame: { x: 20, y: 200, width: 300, height: 44 } },
        { type: "Keyboard", AXUniqueId: "inputView", frame: { x: 0, y: 560, width: 402, height: 314 },
          children: [{ type: "Key", AXLabel: "q", frame: { x: 0, y: 570, width: 40, height: 40 } }] },
    ],
}];
const runtime = "com.apple.CoreSimulator.SimRuntime.iOS-18-10";
// The agent's working folder holds one Xcode project, for list_targets and the doctor's project row.
const project = join(home, "work/Demo.xcodeproj");
mkdirSync(project, { recursive: true });
writeFileSync(join(tools, "scenario.json"), JSON.stringify({
    runtimes: [{ identifier: runtime, version: "18.10", isAvailable: true, platform: "iOS", buildversion: "22X1" }],
    devicetypes: [{ identifier: "com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro", name: "iPhone 17 Pro" }],
    // The golden device is made already: making it waits for a minute of quiet, which SimDriver's
    // TakeDeviceSequence tests go through with a clock of their own.
    devices: { [runtime]: [{ udid: "TAKE-1", name: "clipmoor-take-iPhone 17 Pro", state: "Booted",
                             deviceTypeIdentifier: "com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro",
                             isAvailable: true },
                           { udid: "GOLDEN-1", name: "clipmoor-golden-iphone-17-pro-ios-18-10", state: "Shutdown",
                             deviceTypeIdentifier: "com.apple.CoreSimulator.SimDeviceType.iPhone-17-Pro",
                             isAvailable: true }] },
    cpu: [0.0],
    describe_ui: screen,
    projects: { [project]: { kind: "project", schemes: ["Demo", "DemoTests"] } },
}));

// A built app to install, and the app's user defaults pointing at the fake AXe.
const demoApp = join(home, "apps/Demo.app");
mkdirSync(demoApp, { recursive: true });
writeFileSync(join(demoApp, "Info.plist"), `<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.demo</string>
<key>CFBundleName</key><string>Demo</string><key>MinimumOSVersion</key><string>17.0</string></dict></plist>
`);
const config = join(home, "config");
mkdirSync(join(config, "app.clipmoor.Clipmoor"), { recursive: true });
writeFileSync(join(config, "app.clipmoor.Clipmoor/defaults.json"), JSON.stringify({ AXePath: join(tools, "axe") }));

const env = appEnvironment(home, { XDG_CONFIG_HOME: config, TMPDIR: join(home, "tmp"), PATH: `${bin}:${process.env.PATH}` });

const secret = "hunter22";
const fakeLog = () => readFileSync(join(tools, "log.jsonl"), "utf8").trim().split("\n").map((line) => JSON.parse(line));

function ffprobe(movie) {
    const run = spawnSync("ffprobe", ["-v", "error", "-show_streams", "-show_format", "-of", "json", movie],
                          { encoding: "utf8" });
    assert.equal(run.status, 0, `${movie}: ${run.stderr}`);
    return JSON.parse(run.stdout);
}

function yaml(file) {
    const run = spawnSync("python3", ["-c", "import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))", file],
                          { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    return JSON.parse(run.stdout);
}

// The movie is H.264 and lasts as long as the take says; the log reads back.
function checkTake(result, replayOf) {
    const probe = ffprobe(result.files.video);
    const video = probe.streams.find((stream) => stream.codec_type === "video");
    assert.equal(video?.codec_name, "h264", JSON.stringify(probe));
    const log = JSON.parse(readFileSync(result.files.events, "utf8"));
    assert.equal(log.take_id, result.take_id);
    assert.ok(Math.abs(Number(probe.format.duration) * 1000 - log.duration_ms) <= 1000,
              `movie ${probe.format.duration} s, take ${log.duration_ms} ms`);
    assert.equal(log.replay_of, replayOf, JSON.stringify(log.replay_of));
    assert.ok(!readFileSync(result.files.events, "utf8").includes(secret), "the masked text is in events.json");
    return log;
}

let client;
let failed = false;
let stderr = "";
const answers = [];
try {
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: join(home, "work") });
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Takes E2E", version: "1.0.0" });
    await client.connect(transport);
    const call = async (name, args = {}) => {
        const answer = await client.callTool({ name, arguments: args }, undefined, { timeout: 240000 });
        const text = answer.content?.[0]?.text ?? "";
        answers.push(text);
        const parsed = JSON.parse(text);
        if (answer.isError) throw new Error(`${name} failed: ${text}\n${stderr}`);
        return parsed;
    };
    const errorOf = async (name, args = {}) => {
        const answer = await client.callTool({ name, arguments: args });
        assert.equal(answer.isError, true, JSON.stringify(answer));
        return JSON.parse(answer.content[0].text);
    };

    const doctor = await call("doctor", {});
    const ids = doctor.checks.map((check) => check.id);
    for (const id of ["folders", "axe", "permissions", "displays", "session"]) assert.ok(ids.includes(id), `${id} in ${ids}`);
    assert.equal(doctor.checks.find((check) => check.id === "session").detail, "No app prepared.");
    assert.equal(doctor.checks.find((check) => check.id === "axe").status, "ok", JSON.stringify(doctor));
    const projectRow = (await call("doctor", { platform: "ios", project: "Demo.xcodeproj" })).checks
        .find((check) => check.id === "project");
    assert.equal(projectRow?.detail, `${project}: schemes Demo, DemoTests.`, JSON.stringify(projectRow));
    console.log("ok   doctor shows the studio's rows");

    const targets = await call("list_targets");
    assert.deepEqual(targets.inventory.ios_runtimes, ["18.10"], JSON.stringify(targets.inventory));
    assert.deepEqual(targets.xcode_projects, [{ path: project, kind: "project", schemes: ["Demo", "DemoTests"] }]);
    assert.equal(targets.session, null);
    const prepared = await call("prepare_ios", { app_path: demoApp, project_name: "Demo" });
    assert.equal(prepared.session_id, "ios-1", JSON.stringify(prepared));
    assert.equal(prepared.project, "demo");
    await call("launch_app", { fresh: true });
    const observed = await call("observe");
    assert.ok(JSON.stringify(observed).includes("Go"), JSON.stringify(observed));
    await call("tap", { label: "Go" });
    const masked = await call("type_text", { text: secret, mask: true });
    assert.equal(masked.typed, "(masked)");
    console.log("ok   list_targets, prepare_ios, launch_app, observe, tap and a masked type_text");

    const started = await call("start_take", { title: "Demo take" });
    await call("tap", { label: "Go", caption: "Press go" });
    await call("type_text", { text: secret, mask: true, caption: "Type the password" });
    await call("type_text", { text: "hello", caption: "Say hello" });
    const ended = await call("end_take");
    assert.equal(ended.take_id, started.take_id);
    const log = checkTake(ended, undefined);
    assert.deepEqual(log.steps.map((step) => step.action), ["tap", "type_text", "type_text"]);
    const flow = yaml(ended.files.flow);
    assert.equal(flow.source_take, ended.take_id);
    assert.deepEqual(flow.steps.map((step) => step.action), ["tap", "type_text", "type_text"]);
    assert.equal(flow.steps[1].text, secret, "the flow keeps the masked text for replays");
    assert.equal(flow.steps[1].mask, true);
    assert.equal(statSync(ended.files.flow).mode & 0o777, 0o600);
    console.log("ok   start_take and end_take: H.264 raw.mov, events.json and a private flow.yaml");

    const saved = await call("save_flow", {
        take_id: ended.take_id, name: "Demo Flow",
        caption_translations: { de: ["Los", "Passwort eingeben", "Hallo sagen"] },
    });
    assert.equal(saved.flow, "demo-flow");
    assert.deepEqual(saved.captions, ["1. Press go [de]", "2. Type the password [de]", "3. Say hello [de]"]);
    const savedFlow = yaml(saved.path);
    assert.equal(savedFlow.name, "demo-flow");
    assert.deepEqual(savedFlow.steps.map((step) => step.caption.de), ["Los", "Passwort eingeben", "Hallo sagen"]);
    assert.equal(savedFlow.steps[0].caption.default, "Press go");
    console.log("ok   save_flow with German captions");

    const batch = await call("replay_flow", { name: "Demo Flow", locales: ["en_US", "de_DE"] });
    assert.equal(batch.takes.length, 2, JSON.stringify(batch));
    assert.deepEqual(batch.takes.map((take) => take.locale), ["en_US", "de_DE"]);
    for (const take of batch.takes) {
        assert.equal(take.error, undefined, JSON.stringify(take));
        const replayLog = checkTake(take, "demo-flow");
        assert.equal(replayLog.steps.length, 3);
        assert.equal(take.match.compared_with, ended.take_id);
        assert.equal(take.match.steps, "3/3");
    }
    const german = JSON.parse(readFileSync(batch.takes[1].files.events, "utf8"));
    assert.deepEqual(german.steps.map((step) => step.caption), ["Los", "Passwort eingeben", "Hallo sagen"]);
    assert.equal(yaml(batch.takes[1].files.flow).environment.locale, "de_DE");
    console.log("ok   replay_flow in en_US and de_DE");

    const retaken = await call("retake", { take_id: ended.take_id });
    checkTake(retaken, ended.take_id);
    assert.equal(retaken.steps_run, 3);
    console.log("ok   retake");

    const before = (await call("doctor", {})).checks.find((check) => check.id === "session");
    assert.ok(before.detail.startsWith("Session ios-"), before.detail);
    // A preparation closes the app it replaces first, so a refused desktop one (no display here)
    // leaves none.
    const mac = await errorOf("prepare_macos", { app_path: "/usr/bin/true" });
    assert.equal(mac.code, "permission_missing", JSON.stringify(mac));
    const after = (await call("doctor", {})).checks.find((check) => check.id === "session");
    assert.equal(after.detail, "No app prepared.");

    // Four takes: four recordings, each ended by one interrupt; the masked text never on a command line.
    const entries = fakeLog();
    const recordings = entries.filter((entry) => entry.tool === "xcrun" && entry.argv.includes("recordVideo"));
    assert.equal(recordings.length, 4, JSON.stringify(recordings));
    for (const entry of recordings) {
        assert.deepEqual([...entry.argv.slice(0, 2), ...entry.argv.slice(3, 5)], ["simctl", "io", "recordVideo", "--codec=h264"]);
        assert.equal(entry.argv[2], recordings[0].argv[2], "every take films the one take simulator");
    }
    assert.equal(entries.filter((entry) => entry.tool === "signal" && entry.argv[0] === "SIGINT").length, 4);
    assert.ok(!entries.some((entry) => JSON.stringify(entry.argv).includes(secret)), "the masked text was on a command line");
    assert.ok(!answers.some((text) => text.includes(secret)), "the masked text was in an answer");
    console.log("ok   the fake's log: one recordVideo and one SIGINT per take, no masked text in argv");

    await client.close();
    client = undefined;
    for (const pid of appProcesses(app, home)) await stop(pid);
} catch (error) {
    failed = true;
    console.log(`FAIL filming through clipmoor-mcp\n${error.stack ?? error}\n${stderr}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) {
        await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    }
    if (!process.env.CLIPMOOR_KEEP_E2E) rmSync(home, { recursive: true, force: true });
    else console.log(`kept ${home}`);
}
process.exit(failed ? 1 : 0);
