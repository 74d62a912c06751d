// End to end: an agent renders a take through the real app, exports it and lists the music. The MCP SDK client
// starts the built clipmoor-mcp from the build's app bundle, which launches the app (offscreen, with
// a HOME of its own). The take is an ffmpeg-made recording brought in with import_video; the music
// comes from a server on 127.0.0.1 that serves the bundle's shipped tracks.
// Usage: node clipmoor-media.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK or ffmpeg.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, serveShippedMusic, stop } from "./e2e-support.mjs";

const { bundle, server, app } = bundleFromArguments("clipmoor-media.e2e.mjs");
const shippedMusic = join(bundle, "Contents/Resources/Music");

const { Client, StdioClientTransport } = await loadSdk();
if (spawnSync("ffmpeg", ["-version"]).status !== 0) {
    console.log("SKIPPED: ffmpeg is not installed");
    process.exit(SKIP);
}

// The shipped tracks under /music/, counting the requests.
const requests = [];
const { server: music, base: musicBase } = await serveShippedMusic(shippedMusic, (path) => requests.push(path));

const home = mkdtempSync(join(tmpdir(), "cmmedia-"));
const env = appEnvironment(home, { CLIPMOOR_APP_TEST_MUSIC_BASE: musicBase });

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args], { stdio: "inherit" });

// A 390 × 844 phone recording, 16 s: boxes that move and appear, as screens change under taps.
function phoneRecording(path) {
    const graph = "color=c=0x303848:s=390x844:r=30:d=16," +
        "drawbox=x='20+10*t':y=120:w=160:h=90:color=white:t=fill," +
        "drawbox=x=40:y=420:w=300:h=60:color=0x40a0ff:t=fill:enable='gte(t,4)'," +
        "drawbox=x=60:y=600:w=200:h=120:color=0xffc040:t=fill:enable='between(t,8,12)'";
    ffmpeg("-f", "lavfi", "-i", graph, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path);
}

let client;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Media E2E", version: "1.0.0" });
    await client.connect(transport);
    const call = async (name, args) => {
        const answer = await client.callTool({ name, arguments: args }, undefined, { timeout: 300000 });
        const body = JSON.parse(answer.content[answer.content.length - 1].text);
        return { error: answer.isError === true, body };
    };
    const ok = async (name, args) => {
        const { error, body } = await call(name, args);
        assert.ok(!error, `${name}: ${JSON.stringify(body)}\n${stderr}`);
        return body;
    };

    // The catalogue, with download addresses on the loopback server while nothing is cached.
    const listing = await ok("list_music", {});
    assert.ok(listing.tracks.length > 0);
    assert.ok(listing.moods.includes("calm"));
    assert.ok(listing.licence.startsWith("Every track is CC0"), listing.licence);
    for (const track of listing.tracks) assert.ok(track.preview.startsWith(musicBase), track.preview);
    const calm = await ok("list_music", { mood: "Calm", energy: 2 });
    assert.ok(calm.tracks.length > 0 && calm.tracks.every((t) => t.moods.includes("calm")), JSON.stringify(calm));
    assert.deepEqual((await ok("list_music", { mood: "jazz" })).tracks, []);
    step("list_music: filtered by mood, previews on the music server");

    // A take to render.
    const recording = join(home, "phone.mov");
    phoneRecording(recording);
    const imported = await ok("import_video", { path: recording, project: "demo" });
    const take = imported.take_id;

    const track = calm.tracks[0];
    const rendered = await ok("render", {
        take_id: take,
        presets: ["x_16x9", "tiktok_9x16"],
        captions: [{ start_ms: 9000, end_ms: 11000, text: "Create a project" },
            { start_ms: 6000, text: "Share it" }],
        zooms: [{ start_ms: 4000, end_ms: 7000, scale: 1.6, center: [0.5, 0.5] }],
        music: { track: track.id, volume: 0.6 },
        title_card: { title: "Clipmoor demo" },
    });
    assert.equal(rendered.ok, true);
    assert.equal(rendered.take_id, take);
    assert.equal(rendered.raw_duration_s, 16);
    assert.equal(rendered.pacing, "smart");
    assert.deepEqual(rendered.zooms, ["4.0-7.0 s ×1.60 at (0.50, 0.50)"]);
    assert.ok(rendered.captions.some((c) => c.endsWith("Share it")), JSON.stringify(rendered.captions));
    assert.equal(rendered.audio.music, `${track.title} (${track.id}), volume 0.60`);
    assert.equal(rendered.cards.length, 1);
    assert.match(rendered.cards[0], /title card "Clipmoor demo"$/);
    assert.deepEqual(rendered.checks.map((c) => c.preset), ["x_16x9", "tiktok_9x16"]);
    assert.ok(rendered.checks.every((c) => typeof c.duration_s === "number"));
    assert.equal(rendered.duration_s, rendered.checks[0].duration_s);
    assert.ok(rendered.next.endsWith("the checks above say what would be blocked."), rendered.next);
    assert.ok(requests.includes(`/music/${track.preview.split("/").pop()}`), JSON.stringify(requests));
    const saved = JSON.parse(readFileSync(rendered.render, "utf8"));
    assert.deepEqual(saved.presets, ["x_16x9", "tiktok_9x16"]);
    assert.equal(saved.music.track, track.id);
    assert.equal(saved.texts.length, 2);
    assert.deepEqual(saved.texts.map((t) => [t.text, t.start_ms, t.end_ms]),
        [["Share it", 6000, 8500], ["Create a project", 9000, 11000]]);
    step("render: captions, zooms, music downloaded from the loopback server, a title card, saved");

    // The downloaded track now plays from the cache.
    const again = await ok("list_music", { mood: "calm", energy: 2 });
    assert.ok(!again.tracks[0].preview.startsWith("http"), again.tracks[0].preview);
    step("list_music: a downloaded track previews from the cache");

    // The rendered cut exported, read back by ffprobe; render.json keeps the render's edits.
    const exported = await ok("export", { take_id: take, presets: ["x_16x9"], out_dir: "~/out" });
    assert.equal(exported.files.length, 1, JSON.stringify(exported));
    const file = exported.files[0];
    assert.ok(!file.error, JSON.stringify(file));
    assert.ok(file.file.startsWith(join(home, "out")), file.file);
    const probe = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", file.file]));
    const video = probe.streams.find((s) => s.codec_type === "video");
    const sound = probe.streams.find((s) => s.codec_type === "audio");
    assert.equal(video.width, 1920);
    assert.equal(video.height, 1080);
    assert.equal(sound.codec_name, "aac");
    assert.equal(sound.sample_rate, "48000");
    assert.equal(sound.channels, 2);
    assert.equal(JSON.parse(readFileSync(rendered.render, "utf8")).music.track, track.id);
    step("export: the rendered cut as x_16x9, 1920x1080 with 48 kHz stereo AAC");

    // Refusals reach the agent as coded errors; the saved document stays.
    const before = readFileSync(rendered.render, "utf8");
    const refusals = [
        [{ take_id: take, slow_mo: 2 }, "bad_request", /^Invalid argument slow_mo: /],
        [{ take_id: take, length_s: 0.5 }, "bad_request",
            /^length_s must be between 1 and 600 seconds \(0 clears the target\)\.$/],
        [{ take_id: take, cut: "both" }, "bad_request", /^cut must be shared or per_preset\.$/],
        [{ take_id: "take-nope" }, "not_found", /^No take take-nope in the library/],
        [{ take_id: take, music: { file: "relative/theme.m4a" } }, "bad_request", /music\.file/],
    ];
    for (const [args, code, message] of refusals) {
        const { error, body } = await call("render", args);
        assert.ok(error, JSON.stringify(body));
        assert.equal(body.code, code, JSON.stringify(body));
        assert.match(body.message, message, JSON.stringify(body));
    }
    assert.equal(readFileSync(rendered.render, "utf8"), before);
    step("render refusals: decoding, length, cut, unknown take, relative path; render.json untouched");

    // A damaged take document is named with its file, never reported as a missing take; nothing is
    // written over it.
    const events = join(dirname(rendered.render), "events.json");
    const damages = [
        [rendered.render, before.replace(/"volume" : [0-9.]+/, '"volume" : NaN')],
        [events, readFileSync(events, "utf8").replace(/"duration_ms" : [0-9.]+/, '"duration_ms" : NaN')],
    ];
    for (const [path, text] of damages) {
        assert.ok(text.includes("NaN"), text);
        writeFileSync(path, text);
        for (const tool of ["render", "export"]) {
            const { error, body } = await call(tool, { take_id: take, presets: ["x_16x9"], out_dir: "~/out" });
            assert.ok(error, JSON.stringify(body));
            assert.equal(body.code, "document_damaged", JSON.stringify(body));
            assert.ok(body.message.startsWith(`${path} is damaged: `), JSON.stringify(body));
            assert.equal(body.details.file, path, JSON.stringify(body));
        }
        assert.equal(readFileSync(path, "utf8"), text);
    }
    step("render and export of a damaged render.json or events.json: document_damaged naming the file");

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL render and list_music through clipmoor-mcp and the app\n${error.stack ?? error}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    music.close();
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
