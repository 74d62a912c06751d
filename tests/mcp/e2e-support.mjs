// What the end-to-end tests of the real app share: the app's environment, the music server and the
// feedback service it is given, reading the element lines of a screen, finding the app they launched
// (detached, so no child of the test) by its executable and its HOME in /proc, and stopping it; what
// assistive technology reads of its windows.
import { spawn, spawnSync } from "node:child_process";
import { accessSync, constants, createReadStream, existsSync, readFileSync, readdirSync, readlinkSync } from "node:fs";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { join } from "node:path";

// Exit code ctest reads as "skipped".
export const SKIP = 77;

// The built bundle a test is given as its first argument, its two programs (both executable), and
// the further arguments the test names in `extras` (each required, in order, as its usage line says).
export function bundleFromArguments(script, ...extras) {
    const [bundle, ...given] = process.argv.slice(2);
    if (!bundle || given.length < extras.length) {
        console.error(`usage: node ${script} <Clipmoor.app>${extras.map((name) => ` <${name}>`).join("")}`);
        process.exit(2);
    }
    const server = join(bundle, "Contents/MacOS/clipmoor-mcp");
    const app = join(bundle, "Contents/MacOS/Clipmoor");
    accessSync(server, constants.X_OK);
    accessSync(app, constants.X_OK);
    return { bundle, server, app, extras: given.slice(0, extras.length) };
}

// The MCP SDK client, or a skip when `npm ci` has not run here (scripts/setup.sh --tests runs it).
export async function loadSdk() {
    try {
        const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
        const { StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js");
        return { Client, StdioClientTransport };
    } catch (error) {
        console.log(`SKIPPED: @modelcontextprotocol/sdk is not installed (${error.code ?? error.message}); run scripts/setup.sh --tests`);
        process.exit(SKIP);
    }
}

// Starts clipmoor-mcp through the SDK's stdio transport and connects a client named `name` to it.
// `call(tool, args)` answers the tool's JSON and throws on an error answer, with what the server has
// written to standard error, which `stderr()` also gives for a test's failure report.
export async function connectAgent({ Client, StdioClientTransport }, { server, env, cwd, name, timeout = 300000 }) {
    let stderr = "";
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd });
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    const client = new Client({ name, version: "1.0.0" });
    try {
        await client.connect(transport);
    } catch (error) {
        await transport.close().catch(() => {});
        throw new Error(`clipmoor-mcp did not connect: ${error.message}\n${stderr}`);
    }
    const call = async (tool, args = {}) => {
        const answer = await client.callTool({ name: tool, arguments: args }, undefined, { timeout });
        const text = answer.content?.[0]?.text ?? "";
        if (answer.isError) throw new Error(`${tool} ${JSON.stringify(args)} failed: ${text}\n${stderr}`);
        return JSON.parse(text);
    };
    return { client, call, stderr: () => stderr };
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Alive and not a zombie.
export function running(pid) {
    try {
        return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
    } catch {
        return false;
    }
}

// Every process running `app` with this HOME.
export function appProcesses(app, home) {
    const found = [];
    for (const name of readdirSync("/proc")) {
        if (!/^\d+$/.test(name)) continue;
        try {
            if (readlinkSync(`/proc/${name}/exe`) !== app) continue;
            const environ = readFileSync(`/proc/${name}/environ`, "utf8").split("\0");
            if (environ.includes(`HOME=${home}`) && running(Number(name))) found.push(Number(name));
        } catch {
            // Gone, or not ours to read.
        }
    }
    return found;
}

// SIGTERM, then up to 30 s for the app to go; SIGKILL and an error when it does not.
export async function stop(pid) {
    try { process.kill(pid, "SIGTERM"); } catch { return; }
    for (let waited = 0; waited < 30000 && running(pid); waited += 100) await sleep(100);
    if (running(pid)) {
        process.kill(pid, "SIGKILL");
        throw new Error(`the app (pid ${pid}) ignored SIGTERM`);
    }
}

// The environment of an app under test: its own HOME and XDG folders under `home`, Qt offscreen, the
// maker's servers (the doctor's connection row, the update check) reached through a loopback port
// where nothing listens so the test stays off the network, and nothing inherited that would change
// where the app looks (display, proxy exceptions, another Clipmoor); exports encode at a faster speed
// (CLIPMOOR_APP_TEST_ENCODER_SPEED). `desktop` keeps the test's X
// display and session runtime folder, for the apps it films. `extra` is added last.
export function appEnvironment(home, extra = {}, { desktop = false } = {}) {
    const env = {
        ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"),
        XDG_CACHE_HOME: join(home, "cache"), QT_QPA_PLATFORM: "offscreen",
        https_proxy: "http://127.0.0.1:1", HTTPS_PROXY: "http://127.0.0.1:1",
        // The fastest x264 speed that keeps the High profile (x265 follows); the presets' quality stays.
        CLIPMOOR_APP_TEST_ENCODER_SPEED: "superfast",
        // The app's diagnostics lines on its standard error, for the failure messages.
        CLIPMOOR_LOG_STDERR: "1",
    };
    if (!desktop) env.XDG_RUNTIME_DIR = home;
    const inherited = ["no_proxy", "NO_PROXY", "http_proxy", "HTTP_PROXY", "WAYLAND_DISPLAY", "CLIPMOOR_APP",
        "CLIPMOOR_MCP_RESUME"];
    if (!desktop) inherited.push("DISPLAY");
    for (const name of inherited) delete env[name];
    return { ...env, ...extra };
}

// The shipped tracks of `folder` served under /music/ on 127.0.0.1; `onRequest` sees every path asked
// for. Returns the server and the base URL the app is given.
export async function serveShippedMusic(folder, onRequest = () => {}) {
    const server = createServer((request, response) => {
        onRequest(request.url);
        const name = request.url.replace(/^\/music\//, "");
        const file = join(folder, name);
        if (!request.url.startsWith("/music/") || name.includes("/") || !existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": "audio/mp4" });
        createReadStream(file).pipe(response);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return { server, base: `http://127.0.0.1:${server.address().port}/music/` };
}

// The python feedback service of the v1 contract (Feedback/testing/feedback_service.py) on 127.0.0.1, on
// a port of its own choosing written into `folder`: the process (the caller kills it), the base URL the
// app is given, `control(settings)` for injected failures and `state()` for what it received.
export async function startFeedbackService(folder) {
    const portFile = join(folder, "service.port");
    const script = new URL("../../Feedback/testing/feedback_service.py", import.meta.url).pathname;
    const service = spawn("python3", [script, portFile], { stdio: "inherit" });
    for (let i = 0; i < 500 && !existsSync(portFile); ++i) await sleep(20);
    const base = `http://127.0.0.1:${readFileSync(portFile, "utf8")}`;
    const control = async (settings) => {
        const answer = await fetch(`${base}/_control`, { method: "POST", body: JSON.stringify(settings) });
        assert.equal(answer.status, 200);
    };
    const state = async () => (await fetch(`${base}/_state`)).json();
    return { service, base, control, state };
}

// The element lines of an observed screen: [index] Role "label" ... value="…" @x,y,w,h
export function screenElements(screen) {
    return screen.elements.map((line) => {
        const match = /^\[(\d+)\] (\S+)(?: "((?:[^"\\]|\\.)*)")?(.*?)(?: @(-?\d+),(-?\d+),(\d+),(\d+))?$/.exec(line);
        assert.ok(match, `unreadable element line ${line}`);
        const value = /value="((?:[^"\\]|\\.)*)"/.exec(match[4] ?? "");
        return {
            index: Number(match[1]), role: match[2], label: match[3], value: value?.[1], line,
            frame: match[5] === undefined ? undefined : match.slice(5, 9).map(Number),
        };
    });
}

// The first element of `role` on the screen, with this label when one is given.
export const findElement = (screen, role, label) =>
    screenElements(screen).find((element) => element.role === role && (label === undefined || element.label === label));

// What assistive technology reads of the app with this pid (tests/x11/atspi-names.py `reader`):
// {"found", "items": [[role, name], ...]} of its showing objects.
export function accessibleNames(reader, pid) {
    const read = spawnSync("/usr/bin/python3", [reader, String(pid)], { encoding: "utf8", timeout: 30000 });
    if (read.status !== 0) throw new Error(`the AT-SPI reader failed: ${read.stderr}`);
    return JSON.parse(read.stdout);
}

// The items once `test` accepts them, read every 0.5 s for up to 30 s; else an error naming `what`.
export async function untilAccessible(reader, pid, what, test) {
    let last;
    for (let attempt = 0; attempt < 60; ++attempt) {
        last = accessibleNames(reader, pid);
        if (last.found && test(last.items)) return last.items;
        await sleep(500);
    }
    throw new Error(`AT-SPI never read ${what}: ${JSON.stringify(last)}`);
}

// The test tray watcher (tests/x11/tray-watcher.py `script`) standing in for a desktop panel's, once it
// owns its bus name. Start it before the app: Qt decides once, at start, whether the desktop has a tray.
// The caller kills it.
export async function startTrayWatcher(script) {
    const watcher = spawn("/usr/bin/python3", [script], { stdio: ["ignore", "pipe", "inherit"] });
    try {
        await new Promise((resolve, reject) => {
            watcher.stdout.on("data", (chunk) => String(chunk).includes("ready") && resolve());
            watcher.on("exit", (code) => reject(new Error(`the tray watcher ended (${code})`)));
        });
    } catch (error) {
        watcher.kill();
        throw error;
    }
    return watcher;
}
