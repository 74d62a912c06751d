// End to end on a machine without a display (a server, a container, a CI job): neither the MCP server
// nor the app it starts has DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, so the app chooses Qt's
// offscreen platform itself. An agent's first hour there: the doctor says "Ready" with the iOS rows
// skipped, the media tools work on an imported take, every tool answers a value of the wrong type with
// bad_request naming the key, the agent's other mistakes (a folder it may not write, a take removed
// meanwhile) get plain codes and bounded quotes, a second copy of the app says it gave way with no
// complaint of the offscreen platform, and a launched app that dies is reported within seconds.
// Usage: node clipmoor-headless.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK or ffmpeg.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
    chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, connectAgent, loadSdk, stop } from "./e2e-support.mjs";

const { server, app } = bundleFromArguments("clipmoor-headless.e2e.mjs");

const sdk = await loadSdk();
if (spawnSync("ffmpeg", ["-version"]).status !== 0) {
    console.log("SKIPPED: ffmpeg is not installed");
    process.exit(SKIP);
}

// The test environment of the e2e tests, less everything that names a display or Qt's platform.
function headless(home, extra = {}) {
    const env = appEnvironment(home, extra);
    for (const name of ["DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"]) delete env[name];
    return env;
}

const noXcode = "Filming iOS apps needs Xcode (xcrun, xcodebuild and the iOS Simulator), which runs only on a Mac; " +
    "this computer has none, so only the desktop apps of this X11 session can be filmed here (prepare_macos).";
// Programs and places only a Mac has; no fix step of a Linux doctor may name one.
const macOnly = /\b(xcrun|xcode-select|xcodebuild|simctl|macappstore|x-apple|defaults (read|write|delete)|xattr|codesign|brew|killall)\b|System Settings|Finder|~\/Library/;

// A value of a type other than the schema's, for each JSON Schema type.
function wrongValue(schema) {
    const type = Array.isArray(schema.type) ? schema.type[0] : schema.type;
    switch (type) {
        case "string": return 5;
        case "integer": case "number": return "five";
        case "boolean": return "yes";
        case "array": return "x";
        case "object": return 5;
        default: return undefined;
    }
}

const home = mkdtempSync(join(tmpdir(), "cmheadless-"));
const env = headless(home);
let agent;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    agent = await connectAgent(sdk, { server, env, cwd: home, name: "Clipmoor Headless E2E" });
    const { client } = agent;
    const answerOf = async (name, args) => {
        const answer = await client.callTool({ name, arguments: args }, undefined, { timeout: 300000 });
        const text = answer.content[answer.content.length - 1].text;
        return { error: answer.isError === true, body: JSON.parse(text), bytes: Buffer.byteLength(text) };
    };
    const errorOf = async (name, args) => {
        const { error, body } = await answerOf(name, args);
        assert.ok(error, `${name} ${JSON.stringify(args).slice(0, 200)} did not fail: ${JSON.stringify(body)}`);
        return body;
    };

    // The first call on a new computer: ready, the iOS rows skipped in the one sentence of list_targets.
    const started = Date.now();
    const report = await agent.call("doctor", {});
    const row = (id) => report.checks.find((check) => check.id === id);
    assert.equal(report.ok, true, JSON.stringify(report, null, 1));
    for (const id of ["xcode", "simulator"]) {
        assert.equal(row(id)?.status, "skip", JSON.stringify(row(id)));
        assert.equal(row(id).detail, noXcode);
    }
    // No display is one fact, said the same way by every row that depends on it.
    assert.equal(row("displays").status, "skip", JSON.stringify(row("displays")));
    assert.match(row("displays").detail, /^No X display answers/);
    assert.ok(row("permissions").detail.includes(row("displays").detail), JSON.stringify(row("permissions")));
    assert.match(row("app").detail, /^Clipmoor \d+\.\d+\.\d+ \(\d+\) at /, row("app").detail);
    const everyFix = JSON.stringify(report.checks.map((check) => check.error?.fix ?? []));
    assert.doesNotMatch(everyFix, macOnly, everyFix);
    const log = readFileSync(join(home, "data", "Clipmoor", "app-stderr.log"), "utf8");
    assert.match(log, /no display answers, so it runs without windows \(Qt's offscreen platform\)/, log);
    assert.equal(log.match(/offscreen/g).length, 1, log);
    step(`doctor: ready in ${Date.now() - started} ms with the app started offscreen by itself`);

    // Asked for iOS, the same fact is a failure with the fix prepare_ios gives.
    const ios = await agent.call("doctor", { platform: "ios" });
    const xcode = ios.checks.find((check) => check.id === "xcode");
    assert.equal(ios.ok, false);
    assert.equal(xcode.status, "fail");
    assert.equal(xcode.error.code, "xcode_missing");
    assert.equal(xcode.error.message, noXcode);
    assert.ok(xcode.error.fix.some((fix) => fix.tool === "list_targets"), JSON.stringify(xcode.error.fix));
    assert.doesNotMatch(JSON.stringify(ios.checks.map((check) => check.error?.fix ?? [])), macOnly);
    step("doctor platform ios: xcode_missing with the desktop apps as the way on");

    // The media tools need no screen.
    const music = await agent.call("list_music", {});
    assert.ok(music.tracks.length > 0);
    const recording = join(home, "screen.mov");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=4", "-c:v",
        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", recording], { stdio: "inherit" });
    const take = (await agent.call("import_video", { path: recording, project: "headless" })).take_id;
    const rendered = await agent.call("render", { take_id: take, presets: ["x_16x9"] });
    assert.equal(rendered.ok, true, JSON.stringify(rendered));
    step("list_music, import_video and render without a display");

    // Filming is the one thing that needs the desktop session, and the answer says so.
    const filming = await errorOf("prepare_macos", { bundle_id: "org.gnome.Calculator" });
    assert.match(filming.message, /No X display answers/, JSON.stringify(filming));
    step(`prepare_macos: ${filming.code}, no X display`);

    // A value of the wrong type, for the first key of every tool's schema: the agent's mistake, named.
    // list_targets, list_music and update_status decode nothing: they read their keys themselves, and a
    // value of another type counts as absent.
    const readingKeys = new Set(["list_targets", "list_music", "update_status"]);
    const { tools } = await client.listTools();
    const wrongAnswers = [];
    for (const tool of tools.filter((tool) => !readingKeys.has(tool.name))) {
        const [key, schema] = Object.entries(tool.inputSchema.properties ?? {})
            .find(([, property]) => wrongValue(property) !== undefined) ?? [];
        if (!key) continue;
        // The arguments a call needs to get as far as the key: the take for the take tools (a screenshot
        // without one is the prepared app's), a message for send_feedback.
        const needed = { ...(tool.inputSchema.properties.take_id && key !== "take_id" ? { take_id: take } : {}),
            ...(tool.name === "send_feedback" ? { message: "m" } : {}) };
        const { error, body } = await answerOf(tool.name, { ...needed, [key]: wrongValue(schema) });
        if (!error || body.code !== "bad_request" || !body.message.includes(key))
            wrongAnswers.push(`${tool.name}.${key}: ${JSON.stringify(body).slice(0, 300)}`);
    }
    assert.deepEqual(wrongAnswers, []);
    const nested = await errorOf("render", { take_id: take, captions: [{ start_ms: "soon", text: "x" }] });
    assert.equal(nested.code, "bad_request", JSON.stringify(nested));
    assert.ok(nested.message.includes("captions[0].start_ms"), nested.message);
    const numberedTake = await errorOf("render", { take_id: 5 });
    assert.equal(numberedTake.code, "bad_request", JSON.stringify(numberedTake));
    step(`${tools.length - readingKeys.size} tools: a value of the wrong type is bad_request naming its key`);

    // The agent's other mistakes: plain codes and sentences, never the file system's words.
    const saved = await errorOf("save_flow", { take_id: take, name: "again" });
    assert.equal(saved.code, "bad_request", JSON.stringify(saved));
    assert.equal(saved.message,
        `${take} was imported from a recording, so it has no steps to save as a flow or replay.`);
    const aFile = join(home, "a-file");
    writeFileSync(aFile, "x");
    const shot = await errorOf("screenshot", { take_id: take, out_dir: aFile });
    assert.equal(shot.code, "bad_request", JSON.stringify(shot));
    assert.equal(shot.message, `out_dir ${aFile} is a file, not a folder.`);
    for (const [name, args] of [["save_flow", { take_id: take, name: "x" }], ["screenshot", { take_id: take, out_dir: join(aFile, "below") }]]) {
        const error = await errorOf(name, args);
        assert.doesNotMatch(error.message, /filesystem error/, error.message);
    }
    // A folder this user may not write (for root, whom no mode stops, one made immutable): every answer
    // names the path and what to do, in the call's error or in the file's.
    const locked = join(home, "locked");
    mkdirSync(locked);
    chmodSync(locked, 0o500);
    if (process.getuid() !== 0 || spawnSync("chattr", ["+i", locked]).status === 0) {
        const denied = /^This user is not allowed to use .*: its permissions, or those of a folder above it, leave out access\.$/;
        const below = await errorOf("export", { take_id: take, presets: ["x_16x9"], out_dir: join(locked, "sub") });
        assert.equal(below.code, "folder_access_denied", JSON.stringify(below));
        assert.match(below.message, denied);
        assert.equal(below.details.path, join(locked, "sub"));
        assert.ok(below.fix.some((fix) => fix.command === `ls -ld ${join(locked, "sub")}`), JSON.stringify(below.fix));
        const exported = await agent.call("export", { take_id: take, presets: ["x_16x9", "readme_gif"], out_dir: locked });
        const shot = await agent.call("screenshot", { take_id: take, out_dir: locked });
        assert.equal(exported.files.length, 2, JSON.stringify(exported));
        for (const error of [...exported.files.map((file) => file.error), shot.images[0].error]) {
            assert.ok(error?.includes(`This user is not allowed to use ${locked}/`), JSON.stringify(error));
            assert.doesNotMatch(error, /filesystem error/);
        }
        spawnSync("chattr", ["-i", locked]);
        step("export and screenshot into a folder this user may not write: folder_access_denied naming it");
    } else {
        step("SKIPPED the unwritable folder: root, and chattr cannot make one immutable here");
    }

    // A take whose folder is removed while the app runs is a missing take, named.
    const gone = (await agent.call("import_video", { path: recording, project: "headless" })).take_id;
    rmSync(join(home, "Videos", "Clipmoor", "headless", "takes", gone), { recursive: true });
    for (const name of ["render", "export", "screenshot"]) {
        const error = await errorOf(name, { take_id: gone });
        assert.equal(error.code, "not_found", JSON.stringify(error));
        assert.ok(error.message.startsWith(`No take ${gone} in the library`), error.message);
    }

    const feedback = await errorOf("send_feedback", { message: "m", attachments: [{ take_id: "take-20990101-000000" }] });
    assert.doesNotMatch(feedback.message, /list_takes/, feedback.message);
    step("save_flow of an imported take, screenshot into a file, send_feedback of an unknown take");

    // Outside text is quoted as an excerpt: a huge name or id never makes the answer grow with it.
    const huge = "x".repeat(4 << 20);
    for (const [name, args] of [[huge, {}], ["render", { take_id: huge }], ["retake", { take_id: huge }],
        ["send_feedback", { message: "m", attachments: [{ take_id: huge }] }], ["save_flow", { take_id: huge, name: "x" }]]) {
        const { error, bytes } = await answerOf(name, args);
        assert.ok(error);
        assert.ok(bytes < 4096, `${name.slice(0, 20)}: an answer of ${bytes} bytes`);
    }
    step("a 4 MB tool name or take id comes back as an excerpt");

    // A second copy of the app gives way to the first and says so. Without a display neither copy says
    // more than its own lines: no platform's complaint about raising a window.
    const second = spawnSync(app, [], { env, encoding: "utf8", timeout: 60000 });
    assert.equal(second.status, 0, second.stderr);
    assert.match(second.stderr, /Clipmoor is already running on .*: its window was brought forward, and this copy quits\./,
        second.stderr);
    // The first copy brings its window back on a signal, after the second has gone: read once it quit.
    for (const pid of appProcesses(app, home)) await stop(pid);
    const firstLog = readFileSync(join(home, "data", "Clipmoor", "app-stderr.log"), "utf8");
    for (const text of [second.stderr, firstLog])
        assert.doesNotMatch(text, /does not support/, text);
    step("a second copy says it raised the first; neither prints the offscreen platform's complaints");
} catch (error) {
    failed = true;
    console.error(`FAIL ${error.stack ?? error}\n${agent?.stderr() ?? ""}`);
} finally {
    if (agent) await agent.client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    spawnSync("chattr", ["-i", join(home, "locked")]);
}

// A launched app that dies before it listens is reported at once, with its status and last words.
const dyingHome = mkdtempSync(join(tmpdir(), "cmdying-"));
try {
    const dying = join(dyingHome, "Dying.app");
    mkdirSync(join(dying, "Contents", "MacOS"), { recursive: true });
    const program = join(dying, "Contents", "MacOS", "Clipmoor");
    writeFileSync(program, "#!/bin/sh\necho 'qt.qpa.xcb: could not connect to display' >&2\necho 'Aborted' >&2\nexit 134\n");
    chmodSync(program, 0o755);
    const agent2 = await connectAgent(sdk, {
        server, env: headless(dyingHome, { CLIPMOOR_APP: dying }), cwd: dyingHome, name: "Dying App E2E",
    });
    try {
        const started = Date.now();
        const answer = await agent2.client.callTool({ name: "list_music", arguments: {} }, undefined, { timeout: 120000 });
        const seconds = (Date.now() - started) / 1000;
        const error = JSON.parse(answer.content[0].text);
        assert.equal(answer.isError, true, JSON.stringify(error));
        assert.equal(error.code, "app_unreachable", JSON.stringify(error));
        assert.match(error.message, /exited with status 134 before it started listening/, error.message);
        assert.match(error.message, /could not connect to display\n {2}Aborted/, error.message);
        assert.ok(seconds < 5, `reported after ${seconds} s`);
        step(`a launched app that dies is reported after ${seconds.toFixed(1)} s with its status and stderr`);
    } finally {
        await agent2.client.close().catch(() => {});
    }
} catch (error) {
    failed = true;
    console.error(`FAIL ${error.stack ?? error}`);
} finally {
    rmSync(dyingHome, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
