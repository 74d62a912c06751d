// End to end of the take editor: inside a desktop session of its own (tests/x11/x11-session.sh), the
// real app shows its library, the MCP SDK client films a take of the Qt fixture app, a click on the new
// card opens it in the editor, and a real pointer drag (xdotool) pulls the clip lane's end handle left.
// The agent's `export` then writes a movie as long as the trimmed cut (ffprobe), and shorter than the
// same export before the trim. Then the sound tab (opened by the sound lane's press action) gets a
// catalogue track (a click on its row) and a music volume (the slider's value over AT-SPI), and the
// next export carries that music (ffmpeg's ebur128 hears it well above silence). The Take menu's
// Play / Pause plays the cut: its music is heard on the session's null sink (parec) until the
// transport's Pause. A click on a caption of the timeline brings up the Captions tab, and a drag across
// the speed lane stores a speed segment.
// Where things are, and their actions and values, come from AT-SPI (tests/x11/atspi-object.py).
// Usage: node clipmoor-editor.e2e.mjs <Clipmoor.app> <clipmoor-fixture> <atspi-object.py>.
// Exits 77 (skipped) when the SDK or xdotool is not installed or no display is set.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, sleep, stop, connectAgent } from "./e2e-support.mjs";

const { server, app, extras: [fixture, locator] } = bundleFromArguments("clipmoor-editor.e2e.mjs", "clipmoor-fixture", "atspi-object.py");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}
if (spawnSync("xdotool", ["version"]).status !== 0) {
    console.log("SKIPPED: xdotool is not installed");
    process.exit(SKIP);
}

const sdk = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmedit-"));
for (const folder of ["tmp", "work"]) mkdirSync(join(home, folder), { recursive: true });
const env = appEnvironment(home, { TMPDIR: join(home, "tmp"), QT_QPA_PLATFORM: "xcb",
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON: "1" }, { desktop: true });
const fixtureEnv = { QT_QPA_PLATFORM: "xcb" };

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
function atspi(pid, name, ...command) {
    const run = spawnSync("/usr/bin/python3", [locator, String(pid), name, ...command.map(String)],
        { encoding: "utf8", timeout: 30000 });
    if (run.status !== 0) throw new Error(`AT-SPI could not ${command.join(" ")} ${name}: ${run.stderr}`);
}
function click(box) {
    xdotool("mousemove", "--sync", Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
    xdotool("click", "1");
}
// A real pointer drag along a row: pressed at `from`, moved to `to` in `steps` steps, released there.
async function drag(y, from, to, steps) {
    xdotool("mousemove", "--sync", from, y);
    xdotool("mousedown", "1");
    for (let step = 1; step <= steps; ++step) {
        xdotool("mousemove", "--sync", Math.round(from + ((to - from) * step) / steps), y);
        await sleep(30);
    }
    xdotool("mouseup", "1");
}
async function savedDocument(path, test) {
    let last = "no render.json";
    for (let attempt = 0; attempt < 40; ++attempt) {
        if (existsSync(path)) {
            last = readFileSync(path, "utf8");
            const document = JSON.parse(last);
            if (test(document)) return document;
        }
        await sleep(250);
    }
    throw new Error(`render.json never held the edit: ${last}`);
}
function xdotool(...args) {
    const run = spawnSync("xdotool", args.map(String), { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${run.stderr}`);
}
// What the sound server's null sink plays, recorded from its monitor by parec for as long as it runs:
// 16-bit mono at 48 kHz. `mark()` tells how many samples have come so far; `levels(from, to)` gives the
// root mean square (full scale 1) of each 100 ms block between two marks.
function sinkRecording(sink) {
    const chunks = [];
    let bytes = 0;
    const parec = spawn("parec", [`--device=${sink}.monitor`, "--raw", "--format=s16le", "--rate=48000",
        "--channels=1", "--latency-msec=10"], { stdio: ["ignore", "pipe", "ignore"] });
    parec.stdout.on("data", (chunk) => {
        chunks.push(chunk);
        bytes += chunk.length;
    });
    const closed = new Promise((resolve) => parec.on("close", resolve));
    return {
        mark: () => Math.floor(bytes / 2),
        async stop() {
            parec.kill("SIGTERM");
            await closed;
        },
        levels(from, to) {
            const all = Buffer.concat(chunks);
            const samples = new Int16Array(all.buffer, all.byteOffset, Math.floor(all.length / 2));
            const blocks = [];
            for (let first = from; first + 4800 <= Math.min(to, samples.length); first += 4800) {
                let sum = 0;
                for (let n = first; n < first + 4800; ++n) sum += (samples[n] / 32768) ** 2;
                blocks.push(Math.sqrt(sum / 4800));
            }
            return blocks;
        },
    };
}
function durationOf(movie) {
    const probe = spawnSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie],
        { encoding: "utf8" });
    assert.equal(probe.status, 0, probe.stderr);
    return Number(probe.stdout.trim());
}

let client;
let failed = false;
let agent;
let appOutput = "";
const shown = spawn(app, [], { env, stdio: ["ignore", "ignore", "pipe"] });
shown.stderr.on("data", (chunk) => (appOutput += chunk));
try {
    await extents(shown.pid, "All Takes");
    agent = await connectAgent(sdk, { server, env, cwd: join(home, "work"), name: "Clipmoor Editor E2E", timeout: 300000 });
    client = agent.client;
    const call = agent.call;
    const exportMovie = async (take, folder) => {
        const result = await call("export", { take_id: take, out_dir: join(home, folder), presets: ["x_16x9"] });
        const file = result.files?.find((entry) => entry.file && /\.(mp4|mov)$/.test(entry.file));
        assert.ok(file && existsSync(file.file), JSON.stringify(result));
        return file.file;
    };

    await call("prepare_macos", { app_path: fixture, window_size: [1280, 720], env: fixtureEnv });
    await call("start_take", { title: "Trim take" });
    for (const caption of ["Add one", "Add two", "Add three", "Add four"])
        await call("tap", { label: "Add", caption });
    const ended = await call("end_take");
    assert.ok(ended.files?.video, JSON.stringify(ended));
    const take = ended.take_id;
    assert.ok(take, JSON.stringify(ended));
    const before = durationOf(await exportMovie(take, "before"));
    console.log(`ok   the untrimmed cut exports at ${before.toFixed(2)} s`);

    // The card opens the take in the editor. The app minimised its windows for the filming: the
    // library window comes back first, as a user's click on its task bar entry would bring it.
    const windows = spawnSync("xdotool", ["search", "--pid", String(shown.pid), "--name", "^Clipmoor$"],
        { encoding: "utf8" }).stdout.split("\n").filter(Boolean);
    for (const window of windows)
        spawnSync("xdotool", ["windowactivate", window]);
    await sleep(1000);
    const card = await extents(shown.pid, "Trim take, *");
    xdotool("mousemove", "--sync", Math.round(card.x + card.width / 2), Math.round(card.y + card.height / 3));
    xdotool("click", "1");
    const lane = await extents(shown.pid, "Clip and trim");
    console.log("ok   the card opens the take in the editor");

    // The end handle's grip sits 4 points inside the lane's end; half the lane to the left, in steps.
    const y = Math.round(lane.y + lane.height / 2);
    const from = lane.x + lane.width - 4;
    const to = Math.round(lane.x + lane.width / 2);
    await sleep(1000);  // the first plan drawn, so the lane knows the take's length
    await drag(y, from, to, 10);

    // The edit is saved to the take's document; the agent's export plans from it.
    const documentPath = join(dirname(ended.files.video), "render.json");
    const { trim } = await savedDocument(documentPath, (document) => document.trim?.end_ms > 0);
    console.log(`ok   the drag trims the take: ${JSON.stringify(trim)}`);

    const after = durationOf(await exportMovie(take, "after"));
    const kept = (trim.end_ms - (trim.start_ms ?? 0)) / 1000;
    assert.ok(after < before - 0.5, `trimmed ${after} s, untrimmed ${before} s`);
    assert.ok(after <= kept + 0.2, `trimmed ${after} s, kept part ${kept} s`);
    console.log(`ok   the export is the trimmed cut: ${after.toFixed(2)} s of ${before.toFixed(2)} s`);

    // The sound lane opens the sound tab; a catalogue track and a volume are chosen there.
    atspi(shown.pid, "Sound lane", "press");
    click(await extents(shown.pid, "Action Epic"));
    await extents(shown.pid, "Music volume");
    atspi(shown.pid, "Music volume", "value", 80);
    const { music } = await savedDocument(documentPath,
        (document) => document.music?.track === "action-epic" && document.music?.volume === 0.8);
    console.log(`ok   the sound tab chooses the music: ${JSON.stringify(music)}`);

    const scored = await exportMovie(take, "music");
    const meter = spawnSync("ffmpeg", ["-hide_banner", "-nostats", "-i", scored, "-af", "ebur128", "-f", "null", "-"],
        { encoding: "utf8" });
    assert.equal(meter.status, 0, meter.stderr);
    const integrated = [...meter.stderr.matchAll(/I:\s+(-?[\d.]+|-inf) LUFS/g)].at(-1);
    assert.ok(integrated, meter.stderr.slice(-2000));
    const loudness = Number(integrated[1]);
    assert.ok(loudness > -35, `the movie's integrated loudness is ${integrated[1]} LUFS`);
    console.log(`ok   the export carries the music: ${loudness} LUFS`);

    // Played from the start by the Take menu's Play / Pause (its shortcut), the cut's music reaches the
    // session's null sink; the transport's button, named Pause while playing, stops it.
    const sink = process.env.CLIPMOOR_TEST_SINK;
    if (sink && spawnSync("parec", ["--version"]).status === 0) {
        const ruler = await extents(shown.pid, "Timeline ruler");
        xdotool("mousemove", "--sync", ruler.x + 1, Math.round(ruler.y + ruler.height / 2));
        xdotool("click", "1");
        const recording = sinkRecording(sink);
        for (let waited = 0; recording.mark() === 0 && waited < 10000; waited += 100) await sleep(100);
        const before = recording.mark();
        xdotool("key", "--clearmodifiers", "ctrl+alt+p");
        await sleep(2500);
        const played = recording.mark();
        atspi(shown.pid, "Pause", "press");
        await sleep(500);
        const paused = recording.mark();
        await sleep(1500);
        const after = recording.mark();
        await recording.stop();
        const loudest = Math.max(0, ...recording.levels(before, played));
        const quiet = recording.levels(paused, after);
        assert.ok(loudest > 0.01, `playing, the sink's loudest 100 ms is ${loudest}`);
        assert.ok(quiet.length >= 5 && quiet.every((level) => level < 0.001), `paused, the sink plays ${quiet}`);
        console.log(`ok   the Take menu plays the cut with its music (level ${loudest.toFixed(3)}), Pause stops it`);
    } else {
        console.log("skip the sound of playback: the session has no sound server (pulseaudio, parec)");
    }

    // A click on a caption of the timeline selects it: the inspector turns to the Captions tab.
    const log = JSON.parse(readFileSync(join(dirname(ended.files.video), "events.json"), "utf8"));
    const times = log.steps.map((step) => step.t_ms);
    assert.ok(times.length >= 2 && log.duration_ms > 0, JSON.stringify(log.steps));
    const captions = await extents(shown.pid, "Captions lane");
    xdotool("mousemove", "--sync", Math.round(captions.x + (captions.width * (times[0] + times[1])) / 2 / log.duration_ms),
        Math.round(captions.y + captions.height / 2));
    xdotool("click", "1");
    await extents(shown.pid, "Caption for step *");
    console.log("ok   a caption picked on the timeline brings up the Captions tab");

    // A drag across the speed lane draws a speed segment, stored in the take's document.
    const speedLane = await extents(shown.pid, "Speed lane");
    const speedY = Math.round(speedLane.y + speedLane.height / 2);
    const speedFrom = Math.round(speedLane.x + speedLane.width * 0.1);
    const speedTo = Math.round(speedLane.x + speedLane.width * 0.3);
    await drag(speedY, speedFrom, speedTo, 6);
    const { speed } = await savedDocument(documentPath, (document) => document.speed?.length === 1);
    console.log(`ok   a drag on the speed lane draws a speed segment: ${JSON.stringify(speed)}`);

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL the editor's trim exported\n${error.stack ?? error}\n${agent?.stderr() ?? ""}\n${appOutput.slice(-4000)}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
