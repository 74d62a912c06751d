// End to end of the tray item's Stop Take: inside a desktop session of its own (tests/x11/x11-session.sh,
// with the test tray watcher standing in for a panel that starts after the app, whose tray item comes
// when it does), the real app runs on the test display and the
// MCP SDK client films the Qt fixture app through the build's clipmoor-mcp. The tray's menu, read over
// the session bus as a panel reads it, follows the take's step; its Stop Take, chosen as a panel
// chooses it (dbusmenu Event "clicked"), ends the take once. Then the recording is on disk, the
// Activity page (read over AT-SPI) lists the finished take with its Open button, the agent's own
// end_take finds no take, and the main window the app minimised for filming is back.
// Usage: node clipmoor-tray.e2e.mjs <Clipmoor.app> <clipmoor-fixture> <tests/x11 folder>. Exits 77
// (skipped) when the SDK is not installed or no display is set.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import {
    bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, sleep, startTrayWatcher, stop, untilAccessible,
} from "./e2e-support.mjs";

const { server, app, extras: [fixture, x11] } = bundleFromArguments("clipmoor-tray.e2e.mjs", "clipmoor-fixture", "tests/x11 folder");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}

const { Client, StdioClientTransport } = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmtray-"));
for (const folder of ["tmp", "work"]) mkdirSync(join(home, folder), { recursive: true });
// The app's tray needs the xcb platform (offscreen has none); it always speaks to the accessibility bus.
const env = appEnvironment(home, { TMPDIR: join(home, "tmp"), QT_QPA_PLATFORM: "xcb",
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON: "1" }, { desktop: true });
const fixtureEnv = { QT_QPA_PLATFORM: "xcb" };
const TITLE = "Tray take";

const python = (script, args, timeout = 30000) =>
    spawnSync("/usr/bin/python3", [join(x11, script), ...args.map(String)], { encoding: "utf8", timeout });

// The tray item's tooltip and menu entries; with `label`, that entry is then chosen.
function trayMenu(pid, label) {
    const output = join(home, "tray.json");
    const read = python("tray-menu.py", label === undefined ? [pid, output] : [pid, output, label]);
    if (read.status !== 0) return undefined;
    return JSON.parse(readFileSync(output, "utf8"));
}
async function untilTray(pid, what, test) {
    let last;
    for (let attempt = 0; attempt < 60; ++attempt) {
        last = trayMenu(pid);
        if (last && test(last)) return last;
        await sleep(250);
    }
    throw new Error(`the tray never showed ${what}: ${JSON.stringify(last)}`);
}
const labels = (tray) => tray.items.filter((item) => !item.separator).map((item) => item.label);

const untilRead = (pid, what, test) => untilAccessible(join(x11, "atspi-names.py"), pid, what, test);
const count = (items, test) => items.filter(([, name]) => test(name)).length;
const named = (items, test) => count(items, test) > 0;
// Text labels reading "Recording" (the live card's recording dot reads so too, but is no label).
const recordingLabels = (items) => items.filter(([role, name]) => role === "label" && name === "Recording").length;

// The app's main window as the window manager holds it: minimised or not (_NET_WM_STATE_HIDDEN).
function mainWindowHidden(pid, title) {
    const list = spawnSync("xprop", ["-root", "_NET_CLIENT_LIST"], { encoding: "utf8" }).stdout;
    for (const id of list.match(/0x[0-9a-f]+/g) ?? []) {
        const facts = spawnSync("xprop", ["-id", id, "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_STATE"],
            { encoding: "utf8" }).stdout;
        if (!facts.includes(`_NET_WM_PID(CARDINAL) = ${pid}\n`)) continue;
        if (!facts.includes(`_NET_WM_NAME(UTF8_STRING) = ${JSON.stringify(title)}\n`)) continue;
        return facts.includes("_NET_WM_STATE_HIDDEN");
    }
    throw new Error(`no window "${title}" of ${pid} among ${list}`);
}

// Every file of that name under a folder.
function filesNamed(folder, name) {
    const found = [];
    for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
        if (entry.isFile() && entry.name === name) found.push(join(entry.parentPath ?? entry.path, entry.name));
    }
    return found;
}

let client;
let failed = false;
let stderr = "";
let appOutput = "";
let watcher;
let shown;
try {
    // The panel's watcher after the app is up: the tray item registers when it comes.
    shown = spawn(app, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    shown.stderr.on("data", (chunk) => (appOutput += chunk));
    await untilRead(shown.pid, "the library window", (items) => named(items, (name) => name === "All Takes"));
    watcher = await startTrayWatcher(join(x11, "tray-watcher.py"));
    const idle = await untilTray(shown.pid, "the idle menu", (tray) => labels(tray).includes("Open Clipmoor"));
    const displayName = idle.tooltip;
    assert.ok(!labels(idle).includes("Stop Take"), JSON.stringify(idle));
    assert.equal(mainWindowHidden(shown.pid, displayName), false);
    console.log("ok   the library window and the idle tray item");

    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: join(home, "work") });
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Tray E2E", version: "1.0.0" });
    await client.connect(transport);
    const answer = async (name, args = {}) => {
        const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 240000 });
        return { error: result.isError === true, text: result.content?.[0]?.text ?? "" };
    };
    const call = async (name, args = {}) => {
        const { error, text } = await answer(name, args);
        if (error) throw new Error(`${name} ${JSON.stringify(args)} failed: ${text}\n${stderr}`);
        return JSON.parse(text);
    };

    await call("prepare_macos", { app_path: fixture, window_size: [1280, 720], env: fixtureEnv });
    await call("start_take", { title: TITLE });
    await call("tap", { label: "Add", caption: "Add one" });
    const live = await untilTray(shown.pid, "the step", (tray) => labels(tray).includes("Step 1: Add one"));
    assert.deepEqual(labels(live).slice(0, 3), ["Recording \u201CTray take\u201D", "Step 1: Add one", "Stop Take"]);
    assert.ok(live.items.find((item) => item.label === "Stop Take").enabled, JSON.stringify(live));
    assert.equal(live.tooltip, `${displayName}, recording`);
    assert.equal(mainWindowHidden(shown.pid, displayName), true, "the app's window makes way for the filmed app");
    console.log("ok   the tray follows the take's step; the app's window is minimised while filming");

    // The banner's Show opens the Activity page; its live card, and "Recording" under the page's title.
    assert.equal(python("atspi-object.py", [shown.pid, "Show", "press"]).status, 0, "the banner's Show");
    const page = await untilRead(shown.pid, "the live card", (items) =>
        named(items, (name) => name === "Hands off the mouse and keyboard while the agent films."));
    assert.equal(recordingLabels(page), 2, `the card's header and the page's subtitle: ${JSON.stringify(page)}`);

    assert.ok(trayMenu(shown.pid, "Stop Take"), "choosing Stop Take");
    // A Recent row reads as one object, its title first; its title label reads too.
    const endRows = (items) => items.filter(([role, name]) => role !== "label" && name.startsWith("Finished the take"));
    // The page's end state as a whole: the idle card's Open, the finished row, and no "Recording" left.
    const after = await untilRead(shown.pid, "the finished take", (items) =>
        named(items, (name) => name === `Open \u201C${TITLE}\u201D`) && endRows(items).length > 0 &&
        recordingLabels(items) === 0);
    assert.deepEqual(endRows(after), [["filler", "Finished the take"]], JSON.stringify(after));
    assert.equal(recordingLabels(after), 0, "no subtitle once the take is over");
    const stopped = await untilTray(shown.pid, "the idle menu", (tray) => !labels(tray).includes("Stop Take"));
    assert.ok(labels(stopped).includes(`Last take: ${TITLE}`), JSON.stringify(stopped));
    const movies = filesNamed(home, "raw.mov");
    assert.equal(movies.length, 1, JSON.stringify(movies));
    assert.ok(statSync(movies[0]).size > 0, movies[0]);
    console.log("ok   Stop Take in the tray ends the take once: raw.mov, Activity lists it with Open");

    const again = await answer("end_take");
    assert.ok(again.error && again.text.includes("no_take"), JSON.stringify(again));
    let back = false;
    for (let attempt = 0; attempt < 40 && !back; ++attempt) {
        back = !mainWindowHidden(shown.pid, displayName);
        if (!back) await sleep(250);
    }
    assert.ok(back, "the main window comes back after the take");
    console.log("ok   the agent's end_take finds no take; the main window is back");

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL the tray's Stop Take\n${error.stack ?? error}\n${stderr}\n${appOutput.slice(-4000)}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    watcher?.kill();
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
