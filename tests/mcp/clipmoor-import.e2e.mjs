// End to end: an agent imports a hand-made recording through the real app. The MCP SDK client
// starts the built clipmoor-mcp from the build's app bundle, which launches the app (offscreen, with
// a HOME and XDG folders of its own). Movies are made with the ffmpeg command line.
// Usage: node clipmoor-import.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK or ffmpeg.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
    mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync,
    writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, stop } from "./e2e-support.mjs";

const { bundle, server, app } = bundleFromArguments("clipmoor-import.e2e.mjs");

const { Client, StdioClientTransport } = await loadSdk();
if (spawnSync("ffmpeg", ["-version"]).status !== 0) {
    console.log("SKIPPED: ffmpeg is not installed");
    process.exit(SKIP);
}

const home = mkdtempSync(join(tmpdir(), "cmimport-"));
const videos = join(home, "Videos");
const recorder = join(videos, "Vireo MCP");
const env = appEnvironment(home);

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args], { stdio: "inherit" });
const lossless = ["-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"];

// A 360 × 780 phone recording, 7 s: a white box appears at 1.5 s, the page scrolls by 9 px at 3 s,
// a keyboard (keys 36 px apart) covers the lower 40 % from 4.0 to 5.5 s.
function phoneRecording(path) {
    const graph = "color=c=gray:s=360x780:r=30:d=7,format=gray," +
        "geq=lum='if(between(T\\,4\\,5.49)*gte(Y\\,0.6*H)\\,if(lt(mod(X\\,36)\\,18)\\,40\\,220)\\," +
        "128+100*sin((Y+9*gte(T\\,3))*(Y+9*gte(T\\,3))/3000))'," +
        "drawbox=x=60:y=120:w=120:h=90:color=white:t=fill:enable='gte(t,1.5)'";
    ffmpeg("-f", "lavfi", "-i", graph, ...lossless, path);
}


let client;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    mkdirSync(recorder, { recursive: true });
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Import E2E", version: "1.0.0" });
    await client.connect(transport);
    const call = async (args) => {
        const answer = await client.callTool({ name: "import_video", arguments: args }, undefined, { timeout: 120000 });
        const body = JSON.parse(answer.content[0].text);
        return { error: answer.isError === true, body };
    };
    const refused = async (args) => {
        const { error, body } = await call(args);
        assert.ok(error, JSON.stringify(body) + stderr);
        return body;
    };

    // Nothing recorded yet: the folders really searched are named.
    let { error, body } = await call({});
    assert.ok(!error, JSON.stringify(body) + stderr);
    assert.deepEqual(body.recordings, []);
    assert.equal(body.next, "No recordings in ~/Videos/Vireo MCP or ~/Videos: ask the user for the file " +
        "(Simulator and QuickTime often save to the Desktop).");
    step("an empty listing names the folders searched");

    // 14 movies across both folders, newest first, at most 12; hidden, other and odd files skipped.
    const base = Date.now() / 1000 - 3600;
    for (let i = 0; i < 14; ++i) {
        const file = join(i % 2 ? recorder : videos, `clip${i}.${i % 3 ? "mov" : "MP4"}`);
        writeFileSync(file, "x".repeat(150000));
        utimesSync(file, base + i * 60, base + i * 60);
    }
    for (const name of [".hidden.mov", "notes.txt", "cut.avi"]) {
        writeFileSync(join(videos, name), "x");
        utimesSync(join(videos, name), base + 7200, base + 7200);
    }
    mkdirSync(join(videos, "folder.mov"));
    execFileSync("mkfifo", [join(videos, "pipe.mov")]);
    ({ error, body } = await call({ platform: "android" }));
    assert.ok(!error, JSON.stringify(body));
    assert.equal(body.recordings.length, 12);
    assert.deepEqual(body.recordings.map((r) => r.path.split("/").pop()),
        Array.from({ length: 12 }, (_, k) => 13 - k).map((i) => `clip${i}.${i % 3 ? "mov" : "MP4"}`));
    assert.equal(body.recordings[0].mb, 0.2);
    assert.match(body.recordings[0].modified, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(body.next.startsWith("Call import_video again with the `path`"), body.next);
    step("the listing: 12 newest movies of both folders, other files skipped");

    // The portrait recording, by a path relative to the agent's working folder.
    const source = join(videos, "phone.mov");
    phoneRecording(source);
    ({ error, body } = await call({ path: "Videos/phone.mov" }));
    assert.ok(!error, JSON.stringify(body) + stderr);
    assert.equal(body.ok, true);
    assert.equal(body.project, "phone");
    assert.equal(body.platform, "ios");
    assert.equal(body.size, "360x780");
    assert.equal(body.raw_duration_s, 7);
    assert.equal(typeof body.rendered_estimate_s, "number");
    assert.deepEqual(body.steps, ["1. 1.4-1.6 s local", "2. 2.9-3.1 s scroll", "3. 3.9-4.1 s transition",
        "4. 5.4-5.6 s transition"]);
    assert.equal(body.zoom_candidates, 1);
    assert.ok(body.take_id.startsWith("take-"), body.take_id);
    assert.ok(body.next.startsWith("render with this take_id"), body.next);
    assert.ok(body.folder.endsWith(`/phone/takes/${body.take_id}`), body.folder);
    assert.ok(readFileSync(join(body.folder, "raw.mov")).equals(readFileSync(source)), "raw.mov differs");
    const log = JSON.parse(readFileSync(join(body.folder, "events.json"), "utf8"));
    assert.equal(log.take_id, body.take_id);
    assert.equal(log.video, "raw.mov");
    assert.equal(log.imported_from, source);
    assert.equal(log.target.device, "iPhone (imported)");
    assert.deepEqual(log.keyboard_intervals, [{ start_ms: 4000, end_ms: 5500 }]);
    assert.deepEqual(log.steps.map((s) => [s.action, s.t_ms, s.end_ms, s.keyboard, s.screen_changed]), [
        ["mark", 1400, 1600, false, false], ["scroll", 2900, 3100, false, true],
        ["mark", 3900, 4100, true, true], ["mark", 5400, 5600, true, true]]);
    assert.equal(log.events.length, 1);
    assert.equal(log.events[0].kind, "mark");
    assert.equal(log.events[0].step, 0);
    assert.deepEqual(log.events[0].rect, [56.4, 112.2, 127.2, 105.6]);
    assert.deepEqual(log.display, { scale: 1, size: [360, 780] });
    step("a portrait recording becomes a take with its steps, mark and keyboard interval");

    // Refusals, each without a take left behind.
    const takesBefore = readdirSync(join(body.folder, "..")).length;
    const short = join(home, "short.mov");
    ffmpeg("-f", "lavfi", "-i", "color=c=gray:s=320x180:r=10:d=0.9", ...lossless, short);
    const rotated = join(home, "rotated.mov");
    ffmpeg("-i", source, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated);
    writeFileSync(join(home, "clip.avi"), "x");
    const cases = [
        [{ path: "~/missing.mov" }, "not_found", `No file at ${home}/missing.mov.`],
        [{ path: "~/clip.avi" }, "bad_request", "import_video reads .mov, .mp4 or .m4v files."],
        [{ path: short }, "bad_request", "The video is shorter than 1 s."],
        [{ path: rotated }, "bad_request", "Rotated videos are not supported yet; export the recording upright."],
        [{ path: join(videos, "pipe.mov"), project: "phone" }, "bad_request", "pipe.mov is not a regular file."],
    ];
    for (const [args, code, message] of cases) {
        const refusal = await refused(args);
        assert.equal(refusal.code, code, JSON.stringify(refusal));
        assert.equal(refusal.message, message, JSON.stringify(refusal));
    }
    const wrongCase = await refused({ path: source, platform: "iOS" });
    assert.equal(wrongCase.code, "bad_request", JSON.stringify(wrongCase));
    assert.equal(wrongCase.message, "platform must be ios or macos.");
    assert.equal(readdirSync(join(body.folder, "..")).length, takesBefore);
    step("missing, .avi, 0.9 s, rotated, FIFO and platform iOS are refused");

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL import_video through clipmoor-mcp and the app\n${error.stack ?? error}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
