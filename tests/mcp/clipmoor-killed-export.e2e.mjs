// End to end: the app killed (SIGKILL) in the middle of an agent's export. The SDK client drives the
// built clipmoor-mcp and the app (offscreen, a HOME of its own) on a 20-s ffmpeg-made take. The killed
// call is answered app_unreachable at once, not after a wait; the half-written pending file it leaves
// is gone once the restarted app writes into that folder again, and the rerun export is a whole file
// (ffprobe). The same kill during an export into the take's own exports folder is cleared by the
// restarted app's sweep of the library.
// Usage: node clipmoor-killed-export.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK or ffmpeg.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, connectAgent, loadSdk, sleep, stop } from "./e2e-support.mjs";

const { server, app } = bundleFromArguments("clipmoor-killed-export.e2e.mjs");

const sdk = await loadSdk();
for (const tool of ["ffmpeg", "ffprobe"]) {
    if (spawnSync(tool, ["-version"]).status !== 0) {
        console.log(`SKIPPED: ${tool} is not installed`);
        process.exit(SKIP);
    }
}

const seconds = 20;
const pendingFiles = (folder) => {
    try {
        return readdirSync(folder).filter((name) => name.endsWith(".part"));
    } catch {
        return [];  // not made yet
    }
};

const home = mkdtempSync(join(tmpdir(), "cmkilled-"));
const env = appEnvironment(home);
let agent;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    agent = await connectAgent(sdk, { server, env, cwd: home, name: "Clipmoor Killed Export E2E" });
    const { client } = agent;
    const recording = join(home, "screen.mov");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=s=1280x720:r=30:d=${seconds}`, "-c:v",
        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", recording], { stdio: "inherit" });
    const take = (await agent.call("import_video", { path: recording, project: "killed" })).take_id;

    // Starts an export, waits until its pending file holds some of the film, then kills the app: the
    // call's answer, how long it took after the kill, and the pending files left in `folder`.
    const killMidExport = async (args, folder) => {
        const [pid] = appProcesses(app, home);
        assert.ok(pid, "the app is not running");
        const answer = client.callTool({ name: "export", arguments: { take_id: take, presets: ["x_16x9"], ...args } },
            undefined, { timeout: 300000 });
        let settled = false;
        answer.finally(() => (settled = true)).catch(() => {});
        const partial = (name) => statSync(join(folder, name), { throwIfNoEntry: false })?.size > 64 * 1024;
        for (let waited = 0; !pendingFiles(folder).some(partial); waited += 20) {
            if (settled) assert.fail(`the export ended before it could be killed: ${JSON.stringify(await answer)}`);
            assert.ok(waited < 120000, "no pending file grew in 120 s");
            await sleep(20);
        }
        process.kill(pid, "SIGKILL");
        const killed = Date.now();
        const result = await answer;
        const after = (Date.now() - killed) / 1000;
        return { result, after, left: pendingFiles(folder) };
    };
    const expectUnreachable = ({ result, after }) => {
        const body = JSON.parse(result.content[result.content.length - 1].text);
        assert.equal(result.isError, true, JSON.stringify(body));
        assert.equal(body.code, "app_unreachable", JSON.stringify(body));
        assert.ok(after < 5, `answered ${after} s after the kill`);
        return body;
    };

    // Into an out_dir the agent names: the next export into that folder clears what the killed one left.
    const outDir = join(home, "out");
    const killed = await killMidExport({ out_dir: outDir }, outDir);
    const body = expectUnreachable(killed);
    assert.equal(killed.left.length, 1, `pending files after the kill: ${killed.left}`);
    step(`export killed mid-file: ${body.code} after ${killed.after.toFixed(1)} s ("${body.message}"), ` +
        `${killed.left[0]} left behind`);

    const rerun = await agent.call("export", { take_id: take, presets: ["x_16x9"], out_dir: outDir });
    assert.equal(rerun.ok, true, JSON.stringify(rerun));
    assert.deepEqual(pendingFiles(outDir), [], "a pending file outlived the rerun into its folder");
    const file = rerun.files[0].file;
    assert.equal(file, join(outDir, `${take}-x_16x9.mp4`));
    const probe = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-count_frames", "-select_streams", "v:0",
        "-show_entries", "stream=codec_name,width,height,nb_read_frames:format=duration", "-of", "json", file],
    { encoding: "utf8" }));
    const video = probe.streams[0];
    assert.equal(`${video.codec_name} ${video.width}x${video.height}`, "h264 1920x1080", JSON.stringify(probe));
    assert.ok(Math.abs(Number(probe.format.duration) - seconds) < 0.2, JSON.stringify(probe));
    assert.equal(Number(video.nb_read_frames), rerun.files[0].media.frames, JSON.stringify(probe));
    step(`rerun after the restart: no pending file in the folder, ffprobe reads h264 1920x1080, ` +
        `${video.nb_read_frames} frames, ${probe.format.duration} s`);

    // Into the take's own exports folder: the restarted app's sweep of the library clears it at start.
    const rendered = await agent.call("render", { take_id: take });
    const exportsFolder = join(rendered.render, "..", "exports");
    const inLibrary = await killMidExport({}, exportsFolder);
    expectUnreachable(inLibrary);
    assert.equal(inLibrary.left.length, 1, `pending files after the kill: ${inLibrary.left}`);
    const restarted = await agent.call("list_music", {});
    assert.ok(restarted.tracks.length > 0);
    for (let waited = 0; pendingFiles(exportsFolder).length > 0; waited += 50) {
        assert.ok(waited < 30000, `the sweep at start left ${pendingFiles(exportsFolder)}`);
        await sleep(50);
    }
    step(`export into the take's folder killed: ${inLibrary.left[0]} cleared by the restarted app's sweep`);
} catch (error) {
    failed = true;
    console.error(`FAIL ${error.stack ?? error}\n${agent?.stderr() ?? ""}`);
} finally {
    if (agent) await agent.client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
