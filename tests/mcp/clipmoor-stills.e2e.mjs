// End to end: an agent looks at a take's cut as a storyboard and takes stills of it, through the real
// app. The MCP SDK client starts the built clipmoor-mcp from the build's app bundle, which launches the
// app (offscreen, with a HOME of its own). The take is an ffmpeg-made recording brought in with
// import_video. Written stills and the kept sheet are judged by pngcheck and ImageMagick's identify,
// a card's headline read back by tesseract.
// Usage: node clipmoor-stills.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK, ffmpeg,
// pngcheck, identify or tesseract.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
    existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, stop } from "./e2e-support.mjs";

const { bundle, server, app } = bundleFromArguments("clipmoor-stills.e2e.mjs");

const { Client, StdioClientTransport } = await loadSdk();
for (const [tool, flag] of [["ffmpeg", "-version"], ["ffprobe", "-version"], ["pngcheck", "-h"],
    ["identify", "-version"], ["tesseract", "--version"]]) {
    if (spawnSync(tool, [flag]).error) {
        console.log(`SKIPPED: ${tool} is not installed`);
        process.exit(SKIP);
    }
}

const home = mkdtempSync(join(tmpdir(), "cmstills-"));
const env = appEnvironment(home, { TMPDIR: join(home, "tmp") });

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args], { stdio: "inherit" });

// A 390 × 844 phone recording, 12 s, whose screen changes every few seconds.
function phoneRecording(path) {
    const graph = "color=c=0x303848:s=390x844:r=30:d=12," +
        "drawbox=x='20+10*t':y=120:w=160:h=90:color=white:t=fill," +
        "drawbox=x=40:y=420:w=300:h=60:color=0x40a0ff:t=fill:enable='gte(t,4)'," +
        "drawbox=x=60:y=600:w=200:h=120:color=0xffc040:t=fill:enable='between(t,8,12)'";
    ffmpeg("-f", "lavfi", "-i", graph, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path);
}

// pngcheck -v accepts the file; identify sees 8-bit sRGB without alpha at the given size, 72 dpi.
function judge(file, width, height, tagged = true) {
    if (file.endsWith(".png")) {
        const checked = spawnSync("pngcheck", ["-v", file], { encoding: "utf8" });
        assert.equal(checked.status, 0, checked.stdout + checked.stderr);
        assert.match(checked.stdout, /No errors detected/, checked.stdout);
    }
    const facts = execFileSync("identify", ["-format", "%w %h %z %[colorspace] %[channels]", file], {
        encoding: "utf8",
    }).trim().split(" ");
    assert.deepEqual(facts.slice(0, 4), [String(width), String(height), "8", "sRGB"], `${file}: ${facts}`);
    assert.ok(!/a/.test(facts[4] ?? ""), `${file} has alpha: ${facts}`);
    const dpi = execFileSync("identify", ["-units", "PixelsPerInch", "-format", "%x", file], { encoding: "utf8" });
    if (tagged) assert.equal(Math.round(parseFloat(dpi)), 72, `${file}: ${dpi}`);
}

// ---- Export bundles, their README and stills with an export ----
// A foreign README.md stops a bundle before anything is written; an App Store bundle of an iPhone take
// long enough for an App Preview (folder, README, the preview probed, a still judged); `screenshots:
// true` on a plain export.
async function exportBundleChecks({ call, ok, take }) {
    const repository = join(home, "repo");
    mkdirSync(repository, { recursive: true });
    writeFileSync(join(repository, "README.md"), "# My app\n\nHow to build it.\n");
    const refused = await call("export", { take_id: take, bundle: "app_store", out_dir: "~/repo" });
    assert.ok(refused.error, JSON.stringify(refused.body));
    assert.equal(refused.body.code, "bad_request", JSON.stringify(refused.body));
    assert.ok(refused.body.message.includes(repository), refused.body.message);
    assert.deepEqual(readdirSync(repository), ["README.md"]);
    assert.equal(readFileSync(join(repository, "README.md"), "utf8"), "# My app\n\nHow to build it.\n");
    step("export bundle: a README.md Clipmoor did not write is refused, the folder left as it was");

    // 18 s whose screen changes every 2 s, kept whole, so the App Preview lasts 15-30 s.
    const recording = join(home, "phone-18s.mov");
    const graph = "color=c=0x303848:s=390x844:r=30:d=18," +
        "drawbox=x=40:y=160:w=300:h=60:color=0x40a0ff:t=fill:enable='gte(t,2)'," +
        "drawbox=x=40:y=300:w=300:h=60:color=0x60c080:t=fill:enable='between(t,4,8)+between(t,12,16)'," +
        "drawbox=x=40:y=440:w=300:h=60:color=0xffc040:t=fill:enable='between(t,6,10)+gte(t,14)'," +
        "drawbox=x=40:y=580:w=300:h=60:color=0xe05060:t=fill:enable='between(t,10,12)+gte(t,16)'";
    ffmpeg("-f", "lavfi", "-i", graph, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", recording);
    const longTake = (await ok("import_video", { path: recording, project: "demo" })).body.take_id;
    const rendered = (await ok("render", { take_id: longTake, pacing: "off", length_s: 18 })).body;
    assert.equal(rendered.length.met, true, JSON.stringify(rendered.length));
    const kit = (await ok("export", { take_id: longTake, bundle: "app_store" })).body;
    assert.equal(kit.ok, true, JSON.stringify(kit));
    assert.deepEqual(kit.notes, []);
    assert.equal(kit.bundle, "app_store");
    assert.ok(kit.folder.endsWith(`/${longTake}/exports/app-store`), kit.folder);
    assert.equal(kit.readme, join(kit.folder, "README.md"));
    assert.deepEqual(kit.files.map((f) => f.preset), ["app_preview_iphone"]);
    const preview = kit.files[0].file;
    assert.equal(dirname(preview), kit.folder);
    const probe = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=codec_name,width,height:format=duration", "-of", "json", preview], { encoding: "utf8" }));
    assert.equal(probe.streams[0].codec_name, "h264");
    assert.deepEqual([probe.streams[0].width, probe.streams[0].height], [886, 1920]);
    const seconds = parseFloat(probe.format.duration);
    assert.ok(seconds >= 15 && seconds <= 30, `App Preview of ${seconds} s`);
    const presets = new Set(kit.images.map((i) => i.preset));
    assert.deepEqual([...presets].sort(), ["appstore_screenshot_iphone_63", "appstore_screenshot_iphone_69"]);
    for (const image of kit.images) assert.equal(dirname(image.file), join(kit.folder, "images"), image.file);
    const still = kit.images[0];
    judge(still.file, ...still.image.size.split("x").map(Number));
    const readme = readFileSync(kit.readme, "utf8");
    assert.match(readme, /^# .+: launch and App Store files\n\nMade with Clipmoor\. /, readme);
    assert.match(readme, /\n## App Store\n\n\| File \| Size \| Where it goes \|\n/, readme);
    assert.ok(!readme.includes("## Launch sites") && !readme.includes("## Social"), readme);
    assert.ok(readme.includes(`| \`${longTake}-app_preview_iphone.mp4\` | 886x1920, `), readme);
    assert.ok(readme.includes(`| \`images/${still.file.split("/").pop()}\` | ${still.image.size} PNG | `), readme);
    assert.ok(readme.endsWith("(Clipmoor already checks this).\n"), readme);
    step("export bundle app_store: App Preview probed, required iPhone stills judged, README with one section");

    const plain = (await ok("export", { take_id: take, presets: ["linkedin_1x1"], out_dir: "~/shots",
        screenshots: true })).body;
    assert.equal(plain.ok, true, JSON.stringify(plain));
    assert.ok(existsSync(join(home, "shots", `${take}-linkedin_1x1.mp4`)));
    assert.equal(plain.screenshots.ok, true, JSON.stringify(plain.screenshots));
    assert.equal(plain.screenshots.preset, "appstore_screenshot_iphone_69");
    assert.ok(plain.screenshots.files.length > 0);
    for (const file of plain.screenshots.files) {
        assert.equal(dirname(file), join(home, "shots"), file);
        judge(file, 1320, 2868);
    }
    assert.ok(!existsSync(join(home, "shots", "README.md")));
    step("export with screenshots: the video and the primary stills in the same folder");
}

let client;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    execFileSync("mkdir", ["-p", join(home, "tmp")]);
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Stills E2E", version: "1.0.0" });
    await client.connect(transport);
    const call = async (name, args) => {
        const answer = await client.callTool({ name, arguments: args }, undefined, { timeout: 300000 });
        const text = answer.content.filter((c) => c.type === "text").pop();
        return { error: answer.isError === true, body: JSON.parse(text.text), content: answer.content };
    };
    const ok = async (name, args) => {
        const answer = await call(name, args);
        assert.ok(!answer.error, `${name}: ${JSON.stringify(answer.body)}\n${stderr}`);
        return answer;
    };

    const recording = join(home, "phone.mov");
    phoneRecording(recording);
    const take = (await ok("import_video", { path: recording, project: "demo" })).body.take_id;

    // Bad frame counts and times are refused before anything is grabbed or written.
    for (const [args, message] of [
        [{ take_id: take, frames: 25 }, /^frames must be 4-24\.$/],
        [{ take_id: take, at_s: Array(25).fill(1) }, /^at_s takes at most 24 times\.$/],
        [{ take_id: take, at_s: [999] }, /./],
    ]) {
        const { error, body } = await call("storyboard", args);
        assert.ok(error, JSON.stringify(body));
        assert.equal(body.code, "bad_request", JSON.stringify(body));
        assert.match(body.message, message, JSON.stringify(body));
    }

    const board = await ok("storyboard", { take_id: take, preset: "x_16x9", frames: 8 });
    assert.equal(board.body.ok, true);
    assert.equal(board.body.preset, "x_16x9");
    assert.equal(board.body.frames.length, 8);
    assert.ok(Array.isArray(board.body.findings));
    assert.match(board.body.next, /then export\.$/);
    assert.ok(board.body.file.endsWith("/storyboard-x_16x9.png"), board.body.file);
    const picture = board.content.find((c) => c.type === "image");
    assert.ok(picture, JSON.stringify(board.content.map((c) => c.type)));
    assert.equal(picture.mimeType, "image/jpeg");
    const jpeg = join(home, "agent.jpg");
    writeFileSync(jpeg, Buffer.from(picture.data, "base64"));
    const sheetSize = execFileSync("identify", ["-format", "%w %h", board.body.file], { encoding: "utf8" })
        .split(" ").map(Number);
    judge(jpeg, sheetSize[0], sheetSize[1], false);
    judge(board.body.file, sheetSize[0], sheetSize[1]);
    assert.deepEqual(readdirSync(join(home, "tmp")).filter((n) => n.includes("storyboard")), []);
    assert.deepEqual(readdirSync(dirname(board.body.file)).filter((n) => n.endsWith(".part")), []);
    step("storyboard: the picture decodes to the kept sheet's size, findings and advice, nothing left over");

    // The primary preset of an iPhone take, then several presets in both formats.
    const primary = await ok("screenshot", { take_id: take });
    assert.equal(primary.body.ok, true, JSON.stringify(primary.body));
    assert.equal(primary.body.preset, "appstore_screenshot_iphone_69");
    for (const file of primary.body.files) {
        assert.ok(existsSync(file), file);
        judge(file, 1320, 2868);
    }
    const times = Array.from({ length: 12 }, (_, i) => 500 + i * 900);
    const many = await ok("screenshot", {
        take_id: take, out_dir: "~/stills", at_ms: times, style: "marketing",
        presets: ["appstore_screenshot_iphone_63", "og_image", "x_card"], format: "jpg", headline: "Plan a trip",
    });
    assert.equal(many.body.ok, true, JSON.stringify(many.body));
    assert.equal(many.body.at_ms.length, 12);
    const iphone = many.body.images.filter((i) => i.preset === "appstore_screenshot_iphone_63");
    assert.equal(iphone.length, 10);
    for (const image of many.body.images) {
        assert.ok(image.file.startsWith(join(home, "stills")), image.file);
        const [w, h] = image.image.size.split("x").map(Number);
        judge(image.file, w, h);
    }
    const card = many.body.images.find((i) => i.preset === "og_image");
    const read = execFileSync("tesseract", [card.file, "-"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    assert.match(read.replace(/\s+/g, " "), /Plan a trip/i, read);
    const png = await ok("screenshot", { take_id: take, out_dir: "~/stills", preset: "square_card", format: "png" });
    judge(png.body.files[0], ...png.body.size.split("x").map(Number));
    step("screenshot: primary preset, 12 times give 10 stills and 12 at_ms, png and jpeg judged, headline read");

    for (const [args, message] of [
        [{ take_id: take, style: "fancy" }, /^style must be raw or marketing\.$/],
        [{ take_id: take, format: "JPG" }, /^format must be png or jpeg\.$/],
        [{ take_id: take, at_ms: [] }, /^The take has no frames to capture\.$/],
    ]) {
        const { error, body } = await call("screenshot", args);
        assert.ok(error, JSON.stringify(body));
        assert.equal(body.code, "bad_request", JSON.stringify(body));
        assert.match(body.message, message, JSON.stringify(body));
    }
    step("screenshot refusals: style, format, empty times");

    await exportBundleChecks({ call, ok, take });

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL storyboard and screenshot through clipmoor-mcp and the app\n${error.stack ?? error}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
