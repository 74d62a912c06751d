// End to end: the export tool's files judged by outside tools. The SDK client drives the built
// clipmoor-mcp and the app (offscreen, with a HOME of its own) on a 16-s ffmpeg-made take that
// shows an e-mail address. One file of each kind: an HEVC and a ProRes 422 HQ App Preview, a
// 60 fps App Store creative and the readme GIF, all with the address hidden by redact_auto.
// ffprobe reads tags, profiles, levels, sizes, rates, frame counts, durations and the sound;
// gifsicle and identify read the GIF; ffmpeg's ebur128 measures loudness against the result's
// audio_lufs; tesseract reads exported frames and must find no address.
// Usage: node clipmoor-exports.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK or a tool.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, serveShippedMusic, stop } from "./e2e-support.mjs";

const { bundle, server, app } = bundleFromArguments("clipmoor-exports.e2e.mjs");
const shippedMusic = join(bundle, "Contents/Resources/Music");

const { Client, StdioClientTransport } = await loadSdk();
for (const [tool, flag] of [["ffmpeg", "-version"], ["ffprobe", "-version"], ["gifsicle", "--version"],
    ["identify", "-version"], ["tesseract", "--version"]]) {
    if (spawnSync(tool, [flag]).status !== 0) {
        console.log(`SKIPPED: ${tool} is not installed`);
        process.exit(SKIP);
    }
}
const font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
if (!existsSync(font)) {
    console.log(`SKIPPED: ${font} is missing`);
    process.exit(SKIP);
}

// The shipped tracks under /music/: the exports need sound to measure.
const { server: music, base: musicBase } = await serveShippedMusic(shippedMusic);

const home = mkdtempSync(join(tmpdir(), "cmexports-"));
const env = appEnvironment(home, { CLIPMOOR_APP_TEST_MUSIC_BASE: musicBase });

const run = (tool, args) => execFileSync(tool, args, { encoding: "utf8", maxBuffer: 64 << 20 });
const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args], { stdio: "inherit" });

const address = "jane.doe@example.com";
// Text that stays: tesseract must still read it in the exports, so a frame it cannot read proves nothing.
const heading = "Account";
// A small 390 × 844 phone recording, 16 s unless said: boxes that come and go over an account screen with
// an address.
function phoneRecording(path, seconds = 16) {
    const graph = `color=c=0x303848:s=390x844:r=30:d=${seconds},` +
        "drawbox=x=40:y=560:w=300:h=60:color=0x40a0ff:t=fill:enable='gte(t,2)'," +
        "drawbox=x=40:y=660:w=300:h=60:color=0x60c080:t=fill:enable='between(t,4,8)+gte(t,12)'," +
        "drawbox=x=40:y=760:w=300:h=60:color=0xffc040:t=fill:enable='between(t,6,10)+gte(t,14)'," +
        `drawtext=fontfile=${font}:text='${heading}':x=30:y=250:fontsize=30:fontcolor=white,` +
        `drawtext=fontfile=${font}:text='${address}':x=30:y=330:fontsize=26:fontcolor=white`;
    ffmpeg("-f", "lavfi", "-i", graph, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path);
}

// Text tesseract reads in one frame of a file, taken at `seconds`, doubled and grey: once inverted
// (dark text on light) and once cut to black where the picture is bright, so a decorated background
// or a GIF's dither does not hide text tesseract would otherwise read.
function textAt(file, seconds, scratch) {
    const frame = join(scratch, "frame.png");
    return ["negate", "lut=y='if(gt(val,150),0,255)'"].map((look) => {
        ffmpeg("-ss", String(seconds), "-i", file, "-frames:v", "1", "-vf", `scale=iw*2:ih*2,format=gray,${look}`,
            frame);
        return run("tesseract", [frame, "stdout"]);
    }).join("\n");
}

// The integrated loudness ebur128 measures over the whole file.
function integratedLufs(file) {
    const result = spawnSync("ffmpeg", ["-hide_banner", "-nostats", "-i", file, "-af", "ebur128", "-f", "null", "-"],
        { encoding: "utf8", maxBuffer: 64 << 20 });
    assert.equal(result.status, 0, result.stderr);
    const summary = result.stderr.slice(result.stderr.lastIndexOf("Summary:"));
    const match = summary.match(/I:\s+(-?[\d.]+) LUFS/);
    assert.ok(match, summary);
    return Number(match[1]);
}

const rate = (text) => {
    const [n, d] = text.split("/").map(Number);
    return n / d;
};

// ---- A launch bundle ----
// Four videos in their order, the launch and social stills with the app icon given (so the Product
// Hunt thumbnail is made and no note is left), and a README with the launch-site and social sections.
// A take of its own, 4 s long: the bundle is judged on its folder, not its length, and four full-HD
// videos at up to 60 fps of the 16-s take cost more than they show.
async function launchBundleChecks(ok) {
    const short = join(home, "short.mov");
    phoneRecording(short, 4);
    const take = (await ok("import_video", { path: short, project: "demo" })).take_id;
    const icon = join(home, "icon.png");
    ffmpeg("-f", "lavfi", "-i", "color=c=0x3070e0:s=512x512:d=1", "-frames:v", "1", icon);
    const kit = await ok("export", { take_id: take, bundle: "launch", out_dir: "~/launch", icon: "~/icon.png",
        screenshot_style: "marketing", headline: "Plan a trip" });
    assert.equal(kit.ok, true, JSON.stringify(kit));
    assert.deepEqual(kit.notes, []);
    assert.equal(kit.folder, join(home, "launch"));
    const sizes = { youtube_16x9: "1920x1080", x_16x9: "1920x1080", tiktok_9x16: "1080x1920", linkedin_16x9: "1920x1080" };
    assert.deepEqual(kit.files.map((f) => f.preset), Object.keys(sizes));
    for (const file of kit.files) {
        assert.equal(file.file, join(kit.folder, `${take}-${file.preset}.mp4`));
        const probe = JSON.parse(run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries",
            "stream=codec_name,width,height", "-of", "json", file.file]));
        const video = probe.streams[0];
        assert.equal(`${video.codec_name} ${video.width}x${video.height}`, `h264 ${sizes[file.preset]}`, file.preset);
    }
    const thumbnail = kit.images.find((i) => i.preset === "producthunt_thumbnail");
    assert.ok(thumbnail?.file, JSON.stringify(thumbnail));
    for (const image of kit.images) {
        assert.ok(!image.error, JSON.stringify(image));
        assert.equal(dirname(image.file), join(kit.folder, "images"));
        const facts = run("identify", ["-format", "%wx%h %z %[colorspace]", image.file]).trim();
        assert.equal(facts, `${image.image.size} 8 sRGB`, image.file);
    }
    const readme = readFileSync(kit.readme, "utf8");
    const launch = readme.indexOf("\n## Launch sites\n");
    const social = readme.indexOf("\n## Social\n");
    assert.ok(launch > 0 && social > launch && !readme.includes("## App Store"), readme);
    const sectionOf = (text) => {
        const at = readme.indexOf(text);
        return at < 0 ? "none" : at < social ? "launch" : "social";
    };
    assert.equal(sectionOf(`| \`${take}-youtube_16x9.mp4\` | 1920x1080, `), "launch");
    assert.equal(sectionOf(`| \`images/${thumbnail.file.split("/").pop()}\` |`), "launch");
    for (const preset of ["x_16x9", "tiktok_9x16", "linkedin_16x9"])
        assert.equal(sectionOf(`| \`${take}-${preset}.mp4\` |`), "social", preset);
    assert.ok(readme.indexOf("\n- Product Hunt: thumbnail") < social, readme);
    assert.ok(readme.endsWith("TikTok, Reels and Shorts.\n"), readme);
    step(`export bundle launch: ${kit.files.length} videos probed, ${kit.images.length} stills identified, README sections`);
}

let client;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Exports E2E", version: "1.0.0" });
    await client.connect(transport);
    const ok = async (name, args) => {
        const answer = await client.callTool({ name, arguments: args }, undefined, { timeout: 600000 });
        const body = JSON.parse(answer.content[answer.content.length - 1].text);
        assert.ok(answer.isError !== true, `${name}: ${JSON.stringify(body)}\n${stderr}`);
        return body;
    };

    const recording = join(home, "phone.mov");
    phoneRecording(recording);
    // The fixture is only worth judging if tesseract reads the address in it.
    const original = textAt(recording, 2, home);
    assert.ok(original.includes(address) && original.includes(heading), `tesseract reads the fixture as ${original}`);
    const take = (await ok("import_video", { path: recording, project: "demo" })).take_id;

    const calm = await ok("list_music", { mood: "calm" });
    assert.ok(calm.tracks.length > 0);
    const rendered = await ok("render", {
        take_id: take,
        pacing: "off",
        length_s: 16,
        music: { track: calm.tracks[0].id, volume: 0.8 },
        redact_auto: { kinds: ["email"] },
    });
    assert.equal(rendered.raw_duration_s, 16);
    assert.ok(rendered.redact_auto.found.email >= 1, JSON.stringify(rendered.redact_auto));
    step(`render: redact_auto found ${JSON.stringify(rendered.redact_auto.found)}`);

    // One call per codec and frame-rate choice, each into a folder of its own.
    const exports = [
        { name: "hevc App Preview", args: { presets: ["app_preview_iphone"], codec: "hevc" },
            video: { codec: "hevc", tag: "hvc1", profile: "Main", width: 886, height: 1920, fps: 30 } },
        { name: "ProRes App Preview", args: { presets: ["app_preview_iphone"], codec: "prores_422_hq" },
            video: { codec: "prores", tag: "apch", profile: "HQ", width: 886, height: 1920, fps: 30 } },
        { name: "60 fps creative", args: { presets: ["appstore_search_3x2"], fps: 60 },
            video: { codec: "h264", tag: "avc1", profile: "High", level: 52, width: 1920, height: 1280, fps: 60 } },
        { name: "readme GIF", args: { presets: ["readme_gif"] } },
    ];
    const files = {};
    for (const [index, entry] of exports.entries()) {
        const result = await ok("export", { take_id: take, out_dir: `~/out/${index}`, ...entry.args });
        assert.equal(result.files.length, 1, JSON.stringify(result));
        const file = result.files[0];
        assert.ok(!file.error && file.file, JSON.stringify(file));
        assert.ok(existsSync(file.file), file.file);
        files[entry.name] = { ...file, expected: entry.video };
    }
    step("export: four files written, none rejected");

    for (const [name, { file, media, expected }] of Object.entries(files)) {
        if (!expected)
            continue;
        const probe = JSON.parse(run("ffprobe", ["-v", "error", "-count_frames", "-show_streams", "-show_format",
            "-of", "json", file]));
        const video = probe.streams.find((s) => s.codec_type === "video");
        const sound = probe.streams.find((s) => s.codec_type === "audio");
        const context = `${name}: ${JSON.stringify(video)}`;
        assert.equal(video.codec_name, expected.codec, context);
        assert.equal(video.codec_tag_string, expected.tag, context);
        assert.equal(video.profile, expected.profile, context);
        if (expected.level)
            assert.equal(video.level, expected.level, context);
        // The result's own reading of the file names the same tag, profile and level.
        assert.ok(media.video.startsWith(video.codec_tag_string), `${name}: ${media.video}`);
        if (video.level > 0) {
            const level = (video.level / (video.codec_name === "hevc" ? 30 : 10)).toFixed(1);
            assert.ok(media.video.endsWith(`level ${level}`), `${name}: ${media.video} vs level ${video.level}`);
        }
        assert.equal(media.size, `${video.width}x${video.height}`, name);
        assert.equal(media.fps, expected.fps, name);
        assert.equal(video.width, expected.width, context);
        assert.equal(video.height, expected.height, context);
        assert.equal(rate(video.avg_frame_rate), expected.fps, context);
        const frames = Number(video.nb_read_frames);
        const duration = Number(probe.format.duration);
        assert.equal(frames, media.frames, context);
        assert.ok(Math.abs(frames - duration * expected.fps) <= 1, `${context} ${duration}`);
        assert.ok(duration >= 15 && duration <= 16.1, `${name}: ${duration} s`);
        assert.ok(Math.abs(duration - media.duration_s) < 0.05, `${name}: ${duration} vs ${media.duration_s}`);
        assert.equal(sound?.codec_name, "aac", name);
        assert.equal(sound.sample_rate, "48000", name);
        assert.equal(sound.channels, 2, name);
        const measured = integratedLufs(file);
        assert.equal(typeof media.audio_lufs, "number", JSON.stringify(media));
        assert.ok(Math.abs(measured - media.audio_lufs) <= 0.5, `${name}: ebur128 ${measured} vs ${media.audio_lufs}`);
        step(`${name}: ${video.codec_tag_string} ${video.profile} level ${video.level} ` +
            `${video.width}x${video.height} ${video.avg_frame_rate} fps, ${frames} frames, ${duration} s, ` +
            `aac 48000 2ch, ebur128 ${measured} LUFS vs ${media.audio_lufs}`);
    }

    const gif = files["readme GIF"];
    const info = run("gifsicle", ["--info", gif.file]);
    assert.match(info, /logical screen 540x960/, info);
    const images = Number(info.match(/(\d+) images/)?.[1]);
    assert.ok(images > 1 && images === gif.media.frames, `${images} images vs ${gif.media.frames}`);
    assert.match(info, /loop forever/, info);
    // Unchanged frames are merged into longer delays: together they still last the whole cut.
    const delays = [...info.matchAll(/delay (\d+(?:\.\d+)?)s/g)].reduce((sum, m) => sum + Number(m[1]), 0);
    assert.ok(Math.abs(delays - gif.media.duration_s) <= 0.1, `${delays} s of delays vs ${gif.media.duration_s} s`);
    const first = run("identify", ["-format", "%m %wx%h\n", `${gif.file}[0]`]).trim();
    assert.equal(first, "GIF 540x960");
    step(`readme GIF: gifsicle ${images} images, ${delays.toFixed(2)} s of delays, 540x960, loops; identify "${first}"`);

    // The address is hidden in every file: tesseract reads none at the start, middle and end.
    for (const [name, { file }] of Object.entries(files)) {
        for (const seconds of [1, 8, 14]) {
            const text = textAt(file, seconds, home);
            assert.ok(text.includes(heading), `${name} at ${seconds} s reads no "${heading}": ${text}`);
            assert.ok(!/@|example\.com|jane\.doe/i.test(text), `${name} at ${seconds} s: ${text}`);
        }
    }
    step(`tesseract: "${heading}" and no address in frames at 1, 8 and 14 s of every export`);

    await launchBundleChecks(ok);

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL exports judged by outside tools\n${error.stack ?? error}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    music.close();
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
