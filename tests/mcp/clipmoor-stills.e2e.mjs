// End to end: an agent looks at a take's cut as a storyboard and takes stills of it, through the real
// app. The MCP SDK client starts the built clipmoor-mcp from the build's app bundle, which launches the
// app (offscreen, with a HOME of its own). The take is an ffmpeg-made recording brought in with
// import_video. Written stills and the kept sheet are judged by pngcheck and ImageMagick's identify,
// a card's headline read back by tesseract.
// Usage: node clipmoor-stills.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK, ffmpeg,
// pngcheck, identify or tesseract.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { accessSync, constants, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { SKIP, appProcesses, loadSdk, stop } from "./e2e-support.mjs";

const bundle = process.argv[2];
if (!bundle) {
    console.error("usage: node clipmoor-stills.e2e.mjs <Clipmoor.app>");
    process.exit(2);
}
const server = join(bundle, "Contents/MacOS/clipmoor-mcp");
const app = join(bundle, "Contents/MacOS/Clipmoor");
accessSync(server, constants.X_OK);
accessSync(app, constants.X_OK);

const { Client, StdioClientTransport } = await loadSdk();
for (const [tool, flag] of [["ffmpeg", "-version"], ["pngcheck", "-h"], ["identify", "-version"],
    ["tesseract", "--version"]]) {
    if (spawnSync(tool, [flag]).error) {
        console.log(`SKIPPED: ${tool} is not installed`);
        process.exit(SKIP);
    }
}

const home = mkdtempSync(join(tmpdir(), "cmstills-"));
const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"), XDG_RUNTIME_DIR: home, TMPDIR: join(home, "tmp"),
    QT_QPA_PLATFORM: "offscreen", https_proxy: "http://127.0.0.1:1", HTTPS_PROXY: "http://127.0.0.1:1",
};
for (const name of ["no_proxy", "NO_PROXY", "http_proxy", "HTTP_PROXY", "DISPLAY", "WAYLAND_DISPLAY",
    "CLIPMOOR_APP", "CLIPMOOR_MCP_RESUME"])
    delete env[name];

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
