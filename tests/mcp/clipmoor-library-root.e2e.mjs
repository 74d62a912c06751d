// End to end of a library kept outside the videos folder: the "LibraryRoot" setting names
// <home>/Elsewhere/Takes. Inside a desktop session of its own (tests/x11/x11-session.sh), the real app
// shows its library on the test display; the MCP SDK client films a take of the Qt fixture app, renders
// and exports it by its take id, and imports an ffmpeg-made recording. Both takes are written under the
// setting's folder, the doctor's folder row names it, the library window lists both (the import without
// a Reload Library), and a click on each card opens it in the editor (read over AT-SPI with
// tests/x11/atspi-names.py and atspi-object.py, clicked with xdotool).
// Usage: node clipmoor-library-root.e2e.mjs <Clipmoor.app> <clipmoor-fixture> <tests/x11>. Exits 77
// (skipped) when the SDK, ffmpeg or xdotool is not installed or no display is set.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, sleep, stop, untilAccessible, connectAgent } from "./e2e-support.mjs";

const { server, app, extras: [fixture, scripts] } = bundleFromArguments("clipmoor-library-root.e2e.mjs", "clipmoor-fixture", "tests/x11");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}
for (const [tool, probe] of [["xdotool", "version"], ["ffmpeg", "-version"]]) {
    if (spawnSync(tool, [probe]).status !== 0) {
        console.log(`SKIPPED: ${tool} is not installed`);
        process.exit(SKIP);
    }
}
const reader = join(scripts, "atspi-names.py");
const locator = join(scripts, "atspi-object.py");

const sdk = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmroot-"));
for (const folder of ["tmp", "work", "Videos"]) mkdirSync(join(home, folder), { recursive: true });
const libraryRoot = join(home, "Elsewhere", "Takes");
const settings = join(home, "config", "app.clipmoor.Clipmoor");
mkdirSync(settings, { recursive: true });
writeFileSync(join(settings, "defaults.json"), JSON.stringify({ LibraryRoot: libraryRoot, OnboardingCompleted: true }));
const env = appEnvironment(home, { TMPDIR: join(home, "tmp"), QT_QPA_PLATFORM: "xcb",
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON: "1" }, { desktop: true });
const fixtureEnv = { QT_QPA_PLATFORM: "xcb" };

// A 4 s desktop recording with a moving box, for import_video.
const recording = join(home, "Videos", "screencast.mp4");
execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i",
    "color=c=gray:s=1280x720:r=30:d=4,drawbox=x='t*100':y=200:w=160:h=90:color=white:t=fill",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", recording], { stdio: "inherit" });

const named = (items, test) => items.some(([, name]) => test(name));
const within = (path) => path.startsWith(libraryRoot + "/");

// The screen rectangle of the app's showing object of that name ("…*": a name starting so), once shown.
async function extents(pid, name) {
    for (let attempt = 0; attempt < 60; ++attempt) {
        const read = spawnSync("/usr/bin/python3", [locator, String(pid), name], { encoding: "utf8", timeout: 30000 });
        if (read.status === 0) {
            const box = JSON.parse(read.stdout);
            if (box.width > 0 && box.height > 0) return box;
        }
        await sleep(500);
    }
    throw new Error(`AT-SPI never showed ${name}`);
}
function xdotool(...args) {
    const run = spawnSync("xdotool", args.map(String), { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${run.stderr}`);
    return run.stdout;
}
// A click on the card of the take with this title opens the editor, which shows that title.
async function openInEditor(pid, title) {
    const card = await extents(pid, `${title}, *`);
    xdotool("mousemove", "--sync", Math.round(card.x + card.width / 2), Math.round(card.y + card.height / 3));
    xdotool("click", "1");
    await extents(pid, "Clip and trim");
    await untilAccessible(reader, pid, `the editor of ${title}`, (items) => named(items, (name) => name === title));
}

let client;
let failed = false;
let agent;
let appOutput = "";
const shown = spawn(app, [], { env, stdio: ["ignore", "ignore", "pipe"] });
shown.stderr.on("data", (chunk) => (appOutput += chunk));
try {
    await extents(shown.pid, "All Takes");
    agent = await connectAgent(sdk, { server, env, cwd: join(home, "work"), name: "Clipmoor Library Root E2E", timeout: 300000 });
    client = agent.client;
    const call = agent.call;

    const report = await call("doctor", { platform: "macos" });
    const folders = report.checks.find((check) => check.id === "folders");
    assert.ok(folders?.detail.startsWith(`library ${libraryRoot} (the LibraryRoot setting), `), JSON.stringify(folders));
    console.log("ok   the doctor's folder row names the setting's library");

    await call("prepare_macos", { app_path: fixture, window_size: [1280, 720], env: fixtureEnv });
    await call("start_take", { title: "Filmed take" });
    await call("tap", { label: "Add", caption: "Add one" });
    const ended = await call("end_take");
    assert.ok(ended.take_id && within(ended.files?.video ?? ""), JSON.stringify(ended));
    const rendered = await call("render", { take_id: ended.take_id });
    assert.ok(rendered, "render answers");
    const exported = await call("export", { take_id: ended.take_id, out_dir: join(home, "out"), presets: ["x_16x9"] });
    const movie = exported.files?.find((entry) => entry.file && /\.(mp4|mov)$/.test(entry.file));
    assert.ok(movie && existsSync(movie.file), JSON.stringify(exported));
    console.log("ok   the filmed take is written under the setting's folder, rendered and exported by its id");

    const imported = await call("import_video", { path: recording, title: "Imported take" });
    assert.ok(imported.take_id && within(imported.folder ?? ""), JSON.stringify(imported));
    await call("render", { take_id: imported.take_id });
    console.log("ok   the imported take is written under the same folder and renders");

    // The app minimised its windows for the filming: they come back first, as a user's click on the
    // task bar entry would bring them.
    for (const window of xdotool("search", "--pid", String(shown.pid), "--name", "^Clipmoor$").split("\n").filter(Boolean))
        spawnSync("xdotool", ["windowactivate", window]);
    await untilAccessible(reader, shown.pid, "both cards", (items) =>
        named(items, (name) => name.startsWith("Filmed take, ")) && named(items, (name) => name.startsWith("Imported take, ")));
    console.log("ok   the library window lists both takes");

    await openInEditor(shown.pid, "Filmed take");
    xdotool("key", "--clearmodifiers", "ctrl+bracketleft");
    await openInEditor(shown.pid, "Imported take");
    console.log("ok   the editor opens each of them");

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL the library on the LibraryRoot setting\n${error.stack ?? error}\n${agent?.stderr() ?? ""}\n${appOutput.slice(-4000)}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
