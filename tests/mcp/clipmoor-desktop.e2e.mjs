// End to end of filming a desktop app: inside a desktop session of its own (tests/x11/x11-session.sh:
// Xvfb, openbox, D-Bus with the accessibility bus), the MCP SDK client starts the build's clipmoor-mcp,
// which launches the real app (offscreen, HOME of its own). The agent prepares the Qt fixture app at
// 1280 × 720 and drives it: observe, tap, type, scroll, a shortcut, a drag on the slider, a take whose
// raw.mov ffprobe reads and whose log holds pointer samples; then the fixture behind its tray item
// (the test tray watcher stands in for a panel), whose panel is read. The doctor reports both
// permissions and one display.
// Usage: node clipmoor-desktop.e2e.mjs <Clipmoor.app> <clipmoor-fixture> <tray-watcher.py>. Exits 77
// (skipped) when the SDK is not installed or no display is set.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, sleep, stop, screenElements, findElement, startTrayWatcher, connectAgent } from "./e2e-support.mjs";

const { server, app, extras: [fixture, trayWatcher] } = bundleFromArguments("clipmoor-desktop.e2e.mjs", "clipmoor-fixture", "tray-watcher.py");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}

const sdk = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmdesk-"));
for (const folder of ["tmp", "work"]) mkdirSync(join(home, folder), { recursive: true });
const env = appEnvironment(home, { TMPDIR: join(home, "tmp") }, { desktop: true });
// The filmed app draws on the test display, not offscreen as Clipmoor itself does.
const fixtureEnv = { QT_QPA_PLATFORM: "xcb" };

const elements = screenElements;
const find = findElement;
// The first row whose top lies inside the list.
const firstRow = (screen, list) => elements(screen).find((element) =>
    element.role === "Cell" && /^Row /.test(element.label ?? "") && element.frame && element.frame[1] >= list.frame[1])?.label;

let client;
let failed = false;
let agent;
let watcher;
try {
    watcher = await startTrayWatcher(trayWatcher);

    agent = await connectAgent(sdk, { server, env, cwd: join(home, "work"), name: "Clipmoor Desktop E2E", timeout: 240000 });
    client = agent.client;
    const call = agent.call;
    const observe = async () => await call("observe");
    // The screen an action answers with, observed again until it shows what the test waits for.
    const until = async (what, test) => {
        for (let attempt = 0; attempt < 20; ++attempt) {
            const screen = await observe();
            if (test(screen)) return screen;
            await sleep(250);
        }
        throw new Error(`the screen never showed ${what}: ${JSON.stringify(await observe())}`);
    };

    const doctor = await call("doctor", { platform: "macos" });
    const row = (id) => doctor.checks.find((check) => check.id === id);
    assert.equal(row("permissions")?.detail, "Both granted.", JSON.stringify(doctor));
    assert.equal(row("displays")?.detail, "One display.", JSON.stringify(doctor));
    console.log("ok   doctor (macos): both permissions and one display");

    const prepared = await call("prepare_macos", { app_path: fixture, window_size: [1280, 720], env: fixtureEnv });
    assert.ok(prepared.session_id, JSON.stringify(prepared));
    const first = await observe();
    for (const [role, label] of [["Button", "Add"], ["TextField", "Name"], ["CheckBox", "Agree"]])
        assert.ok(find(first, role, label), `${role} "${label}" in ${JSON.stringify(first)}`);
    const targets = await call("list_targets");
    assert.ok(targets.inventory.running_mac_apps.some((running) => running.path === fixture),
              JSON.stringify(targets.inventory));
    console.log("ok   prepare_macos at 1280x720: Button Add, TextField Name, CheckBox Agree; list_targets lists it");

    await call("tap", { label: "Add" });
    await until('"Count: 1"', (screen) => JSON.stringify(screen).includes("Count: 1"));
    console.log("ok   tap Add: Count: 1");

    await call("tap", { label: "Name" });
    await call("type_text", { text: "Grüße ✓" });
    await until("the typed name", (screen) => find(screen, "TextField", "Name")?.value === "Grüße ✓");
    console.log("ok   type_text into Name reads back");

    const list = find(first, "List", "Rows") ?? elements(first).find((element) => /Rows/.test(element.line));
    const before = list && firstRow(first, list);
    assert.ok(before && list?.frame, JSON.stringify(first));
    await call("scroll", { direction: "down", target: { label: "Rows", role: "List" } });
    await until("a new first row", (screen) => firstRow(screen, list) && firstRow(screen, list) !== before);
    console.log("ok   scroll down: the first row changed");

    await call("press", { key: "cmd+n" });
    await until('"Shortcut"', (screen) => JSON.stringify(screen).includes("Shortcut"));
    console.log("ok   press cmd+n: Shortcut");

    const slider = elements(await observe()).find((element) => element.role === "Slider");
    assert.ok(slider?.frame, "a slider");
    const [sx, sy, sw, sh] = slider.frame;
    await call("swipe", { from: [sx + 4, sy + sh / 2], to: [sx + sw - 4, sy + sh / 2], duration_ms: 400 });
    await until("the slider moved", (screen) => {
        const moved = elements(screen).find((element) => element.role === "Slider");
        return moved && moved.value !== slider.value;
    });
    console.log("ok   swipe drags the slider");

    await call("start_take", { title: "Desktop take" });
    await call("tap", { label: "Add", caption: "Add one" });
    await call("tap", { label: "Agree", caption: "Agree" });
    const ended = await call("end_take");
    const probe = spawnSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", ended.files.video], { encoding: "utf8" });
    assert.equal(probe.status, 0, probe.stderr);
    const video = JSON.parse(probe.stdout).streams.find((stream) => stream.codec_type === "video");
    assert.equal(video?.codec_name, "h264");
    assert.ok(ended.files.video.endsWith("raw.mov"), ended.files.video);
    const log = JSON.parse(readFileSync(ended.files.events, "utf8"));
    assert.ok(Array.isArray(log.pointer) && log.pointer.length > 0, "pointer samples in the take's log");
    assert.deepEqual(log.steps.map((step) => step.action), ["tap", "tap"]);
    console.log(`ok   a take: raw.mov ${video.width}x${video.height} H.264, ${log.pointer.length} pointer samples`);

    await call("prepare_macos", { app_path: fixture, menu_bar: true, launch_args: ["--tray", "--menu-only"], env: fixtureEnv });
    const panel = await observe();
    assert.ok(find(panel, "Button", "Add"), JSON.stringify(panel));
    console.log("ok   menu-bar mode: the tray item's panel is read");

    await client.close();
    client = undefined;
    for (const pid of appProcesses(app, home)) await stop(pid);
} catch (error) {
    failed = true;
    console.log(`FAIL filming a desktop app through clipmoor-mcp\n${error.stack ?? error}\n${agent?.stderr() ?? ""}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    watcher?.kill();
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
