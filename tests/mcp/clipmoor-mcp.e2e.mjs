// End-to-end test of clipmoor-mcp with the real MCP SDK client, the way an agent's client starts it.
// Usage: node clipmoor-mcp.e2e.mjs <clipmoor-mcp> <clipmoor-fake-app>. Exits 77 (skipped) when the
// SDK is not installed (scripts/setup.sh --tests runs `npm ci` here).
//
// Tool calls go to a stand-in app built on the project's own IPC server. Each scenario builds its
// own bundles in a temporary folder (the server and the stand-in as Contents/MacOS/clipmoor-mcp and
// Contents/MacOS/Clipmoor, an Info.plist with the build number) and its own HOME and XDG_DATA_HOME,
// so the server computes a socket of its own and launches the stand-in like the real app.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import {
    accessSync, constants, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync,
    writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

const SKIP = 77;
const server = process.argv[2];
const fakeApp = process.argv[3];
if (!server || !fakeApp) {
    console.error("usage: node clipmoor-mcp.e2e.mjs <clipmoor-mcp> <clipmoor-fake-app>");
    process.exit(2);
}
accessSync(server, constants.X_OK);
accessSync(fakeApp, constants.X_OK);

let Client, StdioClientTransport, Ajv;
try {
    ({ Client } = await import("@modelcontextprotocol/sdk/client/index.js"));
    ({ StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js"));
    ({ default: Ajv } = await import("ajv"));
} catch (error) {
    console.log(`SKIPPED: @modelcontextprotocol/sdk is not installed (${error.code ?? error.message}); run scripts/setup.sh --tests`);
    process.exit(SKIP);
}

const failures = [];
async function check(name, body) {
    try {
        await body();
        console.log(`ok   ${name}`);
    } catch (error) {
        failures.push(name);
        console.log(`FAIL ${name}\n${error.stack ?? error}`);
    }
}

// Runs the server on the given raw input and gives its output lines as text (ids beyond 2^53 would
// not survive JSON.parse).
function rawExchange(input) {
    return new Promise((resolve, reject) => {
        const child = spawn(server, [], { stdio: ["pipe", "pipe", "pipe"] });
        let out = "";
        let err = "";
        const timer = setTimeout(() => child.kill("SIGKILL"), 20000);
        child.stdout.on("data", (chunk) => (out += chunk));
        child.stderr.on("data", (chunk) => (err += chunk));
        child.on("error", reject);
        child.on("close", (code) => {
            clearTimeout(timer);
            resolve({ code, lines: out.split("\n").filter((line) => line !== ""), stderr: err });
        });
        child.stdin.end(input);
    });
}

const figures = { list: NaN, call: NaN, image: NaN, rawImage: NaN };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function infoPlist(version, build) {
    return `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>app.clipmoor.Clipmoor</string>
<key>CFBundleShortVersionString</key><string>${version}</string>
<key>CFBundleVersion</key><string>${build}</string>
</dict></plist>
`;
}

// One scenario's world: a temporary folder with its own HOME and XDG_DATA_HOME, bundles, the stand-in's
// configuration and log.
class World {
    constructor() {
        this.root = mkdtempSync("/tmp/cm-e2e-");
        this.home = join(this.root, "home");
        this.data = join(this.root, "data");
        mkdirSync(this.home);
        this.configFile = join(this.root, "fake-app.json");
        this.logFile = join(this.root, "fake-app.log");
        this.socket = join(this.data, "Clipmoor", "ipc.sock");
        this.marker = join(this.data, "Clipmoor", "updating.json");
        this.configure({});
    }
    configure(config) {
        writeFileSync(this.configFile, JSON.stringify(config));
    }
    bundle(folder, version, build) {
        const app = join(this.root, folder, "Clipmoor.app");
        mkdirSync(join(app, "Contents", "MacOS"), { recursive: true });
        writeFileSync(join(app, "Contents", "Info.plist"), infoPlist(version, build));
        copyFileSync(server, join(app, "Contents", "MacOS", "clipmoor-mcp"));
        copyFileSync(fakeApp, join(app, "Contents", "MacOS", "Clipmoor"));
        for (const name of ["clipmoor-mcp", "Clipmoor"]) spawnSync("chmod", ["755", join(app, "Contents", "MacOS", name)]);
        return app;
    }
    log() {
        if (!existsSync(this.logFile)) return [];
        return readFileSync(this.logFile, "utf8").split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));
    }
    requests(tool) {
        return this.log().filter((entry) => entry.event === "request" && entry.tool === tool);
    }
    starts() {
        return this.log().filter((entry) => entry.event === "started");
    }
    environment(timeouts = {}) {
        const env = { ...process.env, HOME: this.home, XDG_DATA_HOME: this.data, FAKE_APP_CONFIG: this.configFile,
                      FAKE_APP_LOG: this.logFile,
                      CLIPMOOR_MCP_TEST_TIMEOUTS: JSON.stringify({ launch_s: 5, update_wait_s: 1, poll_s: 0.02,
                                                                  bundle_wait_s: 1, ...timeouts }) };
        delete env.CLIPMOOR_APP;
        delete env.CLIPMOOR_MCP_RESUME;
        // The doctor's health probe goes through libcurl: a proxy on a closed loopback port keeps it
        // off the network and answers at once.
        for (const name of ["no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"]) delete env[name];
        env.https_proxy = env.HTTPS_PROXY = "http://127.0.0.1:9";
        return env;
    }
    async connect(command, timeouts) {
        // The SDK's default 10 MiB line limit is below a 10 MB image in base64.
        const transport = new StdioClientTransport({ command, args: [], env: this.environment(timeouts), stderr: "pipe",
                                                     cwd: this.root, maxBufferSize: 32 * 1024 * 1024 });
        let stderr = "";
        transport.stderr.on("data", (chunk) => (stderr += chunk));
        const client = new Client({ name: "Clipmoor E2E", version: "1.0.0" });
        await client.connect(transport);
        return { client, transport, stderr: () => stderr };
    }
    close() {
        for (const start of this.starts()) {
            try { process.kill(start.pid, "SIGKILL"); } catch { /* already gone */ }
        }
        rmSync(this.root, { recursive: true, force: true });
    }
}

async function inWorld(body) {
    const world = new World();
    try {
        await body(world);
    } finally {
        world.close();
    }
}

const errorOf = (result) => {
    assert.equal(result.isError, true, JSON.stringify(result));
    return JSON.parse(result.content[0].text);
};
const resultOf = (result) => {
    assert.equal(result.isError, false, JSON.stringify(result));
    return JSON.parse(result.content.at(-1).text);
};

// The SDK validates every answer against the protocol's schemas, so shape faults fail here.
await check("SDK client: protocol methods, and calls forwarded to an app launched in the background", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.0.0", 200);
        world.configure({ answers: { tap: { error: { code: "element_not_found", hint: "No element add on screen" } },
                                     screenshot: { image_bytes: 10 * 1024 * 1024 - 1 } } });
        const { client, stderr } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"));
        try {
            assert.equal(client.getServerVersion().name, "clipmoor");
            assert.equal(client.getServerVersion().version, "2.0.0");
            assert.ok(client.getServerCapabilities().tools.listChanged);
            assert.match(client.getInstructions(), /^Clipmoor films demos of iOS Simulator and Mac apps\./);

            const { tools } = await client.listTools();
            assert.equal(tools.length, 26);
            assert.equal(tools[0].name, "list_targets");
            assert.equal(tools[25].name, "import_video");
            const ajv = new Ajv({ strict: true, allErrors: true });
            for (const tool of tools) {
                assert.deepEqual(Object.keys(tool).sort(), ["description", "inputSchema", "name"], tool.name);
                assert.equal(tool.inputSchema.type, "object", tool.name);
                assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
                // Strict mode refuses unknown keywords, required keys without a property and
                // keywords that do not fit the declared type.
                ajv.compile(tool.inputSchema);
            }

            const { prompts } = await client.listPrompts();
            assert.deepEqual(prompts.map((prompt) => prompt.name), ["film_demo"]);
            const prompt = await client.getPrompt({ name: "film_demo" });
            const guideFromPrompt = prompt.messages[0].content.text;
            assert.ok(guideFromPrompt.startsWith("# Clipmoor agent guide\n"));
            const { resources } = await client.listResources();
            assert.deepEqual(resources.map((resource) => resource.uri), ["clipmoor://guide"]);
            const resource = await client.readResource({ uri: "clipmoor://guide" });
            assert.equal(resource.contents[0].mimeType, "text/markdown");
            assert.equal(resource.contents[0].text, guideFromPrompt);

            // No app listens: the server launches the bundle's app and forwards the call to it.
            const echoed = resultOf(await client.callTool({ name: "start_take", arguments: { title: "Add a todo" } }));
            assert.deepEqual(echoed, { tool: "start_take", arguments: { title: "Add a todo" },
                                       client: "clipmoor-e2e/1.0.0", cwd: world.root });
            assert.equal(world.starts().length, 1);

            // The app's ToolError comes back as a tool result marked as an error, in its agent form.
            const error = errorOf(await client.callTool({ name: "tap", arguments: { id: "add" } }));
            assert.equal(error.code, "element_not_found");
            assert.equal(error.message ?? error.hint, "No element add on screen");

            const unknown = errorOf(await client.callTool({ name: "Tap", arguments: {} }));
            assert.equal(unknown.code, "unknown_tool");
            await client.ping();

            const listTimes = [];
            for (let i = 0; i < 50; i++) {
                const start = performance.now();
                await client.listTools();
                listTimes.push(performance.now() - start);
            }
            const callTimes = [];
            for (let i = 0; i < 50; i++) {
                const start = performance.now();
                await client.callTool({ name: "observe", arguments: {} });
                callTimes.push(performance.now() - start);
            }
            figures.list = median(listTimes);
            figures.call = median(callTimes);

            const start = performance.now();
            const image = await client.callTool({ name: "screenshot", arguments: {} });
            figures.image = performance.now() - start;
            assert.equal(image.content[0].type, "image");
            assert.equal(image.content[0].mimeType, "image/png");
            assert.equal(Buffer.from(image.content[0].data, "base64").length, 10 * 1024 * 1024 - 1);
            assert.deepEqual(JSON.parse(image.content[1].text), { screen_id: "s1" });

            // The same through a plain pipe reader, to tell the server's share from the SDK's.
            const raw = spawn(join(app, "Contents", "MacOS", "clipmoor-mcp"), [], { env: world.environment() });
            // Chunks are joined only once a line is complete, so a long line costs no repeated copies.
            const lines = [];
            let chunks = [];
            let waiting = null;
            raw.stdout.on("data", (chunk) => {
                let start = 0;
                let newline;
                while ((newline = chunk.indexOf(10, start)) !== -1) {
                    chunks.push(chunk.subarray(start, newline));
                    lines.push(Buffer.concat(chunks).toString("utf8"));
                    chunks = [];
                    start = newline + 1;
                }
                if (start < chunk.length) chunks.push(chunk.subarray(start));
                if (waiting && lines.length > 0) waiting();
            });
            const rawCall = (id, name) => new Promise((resolve) => {
                waiting = () => { waiting = null; resolve(lines.shift()); };
                raw.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method: "tools/call", params: { name, arguments: {} } }) + "\n");
            });
            await rawCall(1, "observe");
            const rawStart = performance.now();
            const rawImage = await rawCall(2, "screenshot");
            figures.rawImage = performance.now() - rawStart;
            assert.ok(rawImage.length > 13_900_000);
            raw.stdin.end();

            // One connection per server process: one launch and one version exchange each.
            assert.equal(world.starts().length, 1);
            assert.equal(world.requests("_hello").length, 2);
            assert.equal(world.requests("_relaunch_when_idle").length, 0);
        } catch (error) {
            error.message += `\nserver's standard error:\n${stderr()}`;
            throw error;
        } finally {
            await client.close();
        }
    });
});

await check("an app that never starts listening gives app_unreachable after the launch time-out", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.0.0", 200);
        world.configure({ listen: "never", idle_exit_s: 5 });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"), { launch_s: 1 });
        try {
            const start = performance.now();
            const error = errorOf(await client.callTool({ name: "observe", arguments: {} }));
            const elapsed = performance.now() - start;
            assert.equal(error.code, "app_unreachable");
            assert.match(error.message ?? error.hint, /did not start listening within 1 s/);
            assert.ok(elapsed >= 900 && elapsed < 4000, `${elapsed} ms`);
            assert.equal(world.starts().length, 1);
        } finally {
            await client.close();
        }
    });
});

await check("an app that exits before it listens is reported at once, with its status and standard error", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.0.0", 200);
        world.configure({ listen: false });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"), { launch_s: 30 });
        try {
            const start = performance.now();
            const error = errorOf(await client.callTool({ name: "observe", arguments: {} }));
            const elapsed = performance.now() - start;
            assert.equal(error.code, "app_unreachable");
            assert.match(error.message, /^Clipmoor\.app exited with status 3 before it started listening\. The last lines it wrote to standard error:\n {2}clipmoor-fake-app: told not to listen\n/);
            assert.ok(elapsed < 3000, `${elapsed} ms of a 30 s launch wait`);
        } finally {
            await client.close();
        }
    });
});

await check("doctor while no app answers: the server's own report, launched in the background", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.0.0", 200);
        world.configure({ listen: false });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"), { launch_s: 0.5 });
        try {
            const report = resultOf(await client.callTool({ name: "doctor", arguments: { platform: "macos" } }));
            assert.deepEqual(report.checks.map((row) => row.id), ["mcp_server", "app", "macos", "disk", "network"]);
            // The bundle lies in a temporary folder, not in /Applications.
            assert.equal(report.checks[0].status, "warn");
            assert.ok(report.checks[0].detail.startsWith(`clipmoor-mcp 0.1.0 at ${join(app, "Contents", "MacOS", "clipmoor-mcp")}.`));
            assert.equal(report.checks[1].status, "fail");
            assert.equal(report.checks[1].error.code, "app_unreachable");
            assert.equal(report.ok, false);
            assert.equal(report.note, "Clipmoor.app did not answer, so Clipmoor's own checks (AXe, permissions) are " +
                                      "missing: fix the app check first, then call doctor again.");
            assert.deepEqual(world.starts().map((start) => start.arguments), [["--background"]]);
        } finally {
            await client.close();
        }
    });
});

await check("an app that closes the connection mid-call; the next call launches it again", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.0.0", 200);
        world.configure({ answers: { tap: { exit: true } } });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"));
        try {
            const error = errorOf(await client.callTool({ name: "tap", arguments: { id: "add" } }));
            assert.equal(error.code, "app_unreachable");
            assert.equal(error.message ?? error.hint, "Clipmoor closed the connection; it may have quit. Retry the call.");
            world.configure({});
            resultOf(await client.callTool({ name: "tap", arguments: { id: "add" } }));
            assert.equal(world.starts().length, 2);
            assert.equal(world.requests("_hello").length, 2);
        } finally {
            await client.close();
        }
    });
});

await check("an older app is asked once to relaunch into the server's bundle; a newer one is not", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.1.0", 212);
        world.configure({ version: "2.0.0", build: 210 });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"));
        try {
            resultOf(await client.callTool({ name: "observe", arguments: {} }));
            resultOf(await client.callTool({ name: "observe", arguments: {} }));
            const asked = world.requests("_relaunch_when_idle");
            assert.equal(asked.length, 1);
            assert.deepEqual(asked[0].arguments, { bundle_path: app });
            const status = resultOf(await client.callTool({ name: "update_status", arguments: {} }));
            assert.deepEqual(status.helper, { version: "2.1.0", build: 212,
                                              path: join(app, "Contents", "MacOS", "clipmoor-mcp") });
        } finally {
            await client.close();
        }
    });
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.1.0", 212);
        world.configure({ version: "2.2.0", build: 213, answers: { update_status: { error: { code: "unknown_tool", hint: "?" } } } });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"));
        try {
            const status = resultOf(await client.callTool({ name: "update_status", arguments: {} }));
            assert.equal(status.state, "unknown");
            assert.deepEqual(status.app, { version: "2.2.0" });
            assert.equal(status.helper.stale, true);
            assert.equal(world.requests("_relaunch_when_idle").length, 0);
        } finally {
            await client.close();
        }
    });
});

await check("an app that protocol-wise cannot talk to the server: updating or restart_required", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.1.0", 212);
        world.configure({ version: "3.0.0", build: 300, ipc_protocol: 4, minimum_peer_protocol: 3 });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"));
        try {
            const error = errorOf(await client.callTool({ name: "observe", arguments: {} }));
            assert.equal(error.code, "restart_required");
            assert.match(error.message ?? error.hint, /\(2\.1\.0\) is older than the running Clipmoor\.app \(3\.0\.0\)/);
            assert.equal(world.requests("observe").length, 0);
            assert.equal(world.requests("_relaunch_when_idle").length, 0);
        } finally {
            await client.close();
        }
    });
});

// Until a process has closed its files: gone, or a zombie nobody has reaped yet.
async function untilClosed(pid) {
    for (let tries = 0; tries < 250; ++tries) {
        let state;
        try {
            state = readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "")[0];
        } catch {
            return;
        }
        if (state === "Z") return;
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    throw new Error(`process ${pid} did not end`);
}

await check("an app that quits for an update leaves a marker: the failure becomes updating", async () => {
    await inWorld(async (world) => {
        const app = world.bundle("Applications", "2.1.0", 212);
        world.configure({ answers: { render: { exit_with_marker: true } } });
        const { client } = await world.connect(join(app, "Contents", "MacOS", "clipmoor-mcp"), { launch_s: 0.5 });
        try {
            const error = errorOf(await client.callTool({ name: "render", arguments: { take_id: "t1" } }));
            assert.equal(error.code, "updating");
            assert.match(error.message ?? error.hint, /^Clipmoor is installing an update and relaunching\. Wait about 15 s/);
            assert.ok(existsSync(world.marker));
            // The app may still be closing its files when the call's answer comes; a connection its listening
            // socket queued then fails at once, and that also answers updating. The wait is what is asked here.
            await untilClosed(JSON.parse(readFileSync(world.marker, "utf8")).pid);
            // While the marker is fresh the server waits for the socket instead of launching.
            world.configure({ listen: false });
            const start = performance.now();
            const again = errorOf(await client.callTool({ name: "observe", arguments: {} }));
            assert.equal(again.code, "updating");
            assert.ok(performance.now() - start >= 900);
        } finally {
            await client.close();
        }
    });
});

await check("hand-over to the newer server in a swapped bundle in the middle of a session", async () => {
    await inWorld(async (world) => {
        const installed = world.bundle("Applications", "2.1.0", 212);
        const updates = [world.bundle("u1", "2.2.0", 213), world.bundle("u2", "2.3.0", 214), world.bundle("u3", "2.4.0", 215)];
        const command = join(installed, "Contents", "MacOS", "clipmoor-mcp");
        const { client, transport, stderr } = await world.connect(command);
        const swap = (update, index) => {
            renameSync(installed, join(world.root, "Applications", `old${index}.app`));
            renameSync(update, installed);
        };
        try {
            const pid = transport.pid;
            resultOf(await client.callTool({ name: "observe", arguments: {} }));

            swap(updates[0], 0);
            // The request that notices the update is answered by the new copy.
            let status = resultOf(await client.callTool({ name: "update_status", arguments: {} }));
            assert.equal(status.helper.build, 213);
            assert.equal(status.client, "clipmoor-e2e/1.0.0", "the client label survives the hand-over");
            assert.equal(transport.pid, pid);
            assert.match(stderr(), /clipmoor-mcp: Clipmoor was updated to 2\.2\.0 \(213\); switching\n/);
            // The new copy is newer than the running app (built as 212) and asks it to relaunch.
            assert.deepEqual(world.requests("_relaunch_when_idle").map((entry) => entry.arguments.bundle_path), [installed]);
            assert.equal((await client.listTools()).tools.length, 26);

            swap(updates[1], 1);
            status = resultOf(await client.callTool({ name: "update_status", arguments: {} }));
            assert.equal(status.helper.build, 214);

            // A third update in one chain is not followed: the running copy answers and says so.
            swap(updates[2], 2);
            status = resultOf(await client.callTool({ name: "update_status", arguments: {} }));
            assert.equal(status.helper.build, 214);
            assert.equal(status.helper.switching_to, "2.4.0 (215)");
            assert.equal((stderr().match(/switching\n/g) ?? []).length, 3);
            await client.ping();
        } finally {
            await client.close();
        }
    });
});

await check("a server outside any app bundle cannot launch the app", async () => {
    await inWorld(async (world) => {
        const loose = join(world.root, "clipmoor-mcp");
        copyFileSync(server, loose);
        spawnSync("chmod", ["755", loose]);
        const { client } = await world.connect(loose);
        try {
            assert.equal(client.getServerVersion().version, "0.1.0");
            const error = errorOf(await client.callTool({ name: "observe", arguments: {} }));
            assert.equal(error.code, "app_unreachable");
            assert.match(error.message ?? error.hint, /this helper is not inside the app bundle/);
        } finally {
            await client.close();
        }
    });
});

await check("raw stdio: parse errors, id echo, notifications, end of input", async () => {
    const input = Buffer.concat([
        Buffer.from("not json\n"),
        Buffer.from('{"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"}\n'),
        Buffer.from('{"jsonrpc":"2.0","method":"notifications/initialized"}\n'),
        Buffer.from([0x7b, 0xff, 0xfe, 0x7d, 0x0a]),
        Buffer.from("\n  \n"),
        Buffer.from('{"jsonrpc":"2.0","id":"s-1","method":"nope"}\n'),
        Buffer.from('[{"jsonrpc":"2.0","id":9,"method":"ping"}]\n'),
        Buffer.from('{"jsonrpc":"2.0","id":-9007199254740993,"method":"ping"}'),
    ]);
    const { code, lines } = await rawExchange(input);
    assert.equal(code, 0);
    const parseError = '{"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"}';
    assert.deepEqual(lines, [
        parseError,
        '{"id":18446744073709551615,"jsonrpc":"2.0","result":{}}',
        parseError,
        '{"error":{"code":-32601,"message":"method not found: nope"},"id":"s-1","jsonrpc":"2.0"}',
        '{"id":-9007199254740993,"jsonrpc":"2.0","result":{}}',
    ]);
});

await check("command line: --print-tools and --print-errors", async () => {
    const tools = spawnSync(server, ["--print-tools"], { encoding: "utf8" });
    assert.equal(tools.status, 0);
    assert.equal(JSON.parse(tools.stdout).length, 26);
    for (const args of [["--print-errors", "--print-tools"], ["--print-tools", "--print-errors"]]) {
        const errors = spawnSync(server, args, { encoding: "utf8" });
        assert.equal(errors.status, 0);
        const catalog = JSON.parse(errors.stdout);
        assert.ok(Array.isArray(catalog.errors), args.join(" "));
    }
});

console.log(
    `performance: tools/list median ${figures.list.toFixed(2)} ms, forwarded tools/call median ` +
        `${figures.call.toFixed(2)} ms, 10 MB image result ${figures.image.toFixed(1)} ms through the SDK client ` +
        `(${figures.rawImage.toFixed(1)} ms read from a plain pipe)`,
);

if (failures.length > 0) {
    console.log(`${failures.length} check(s) failed: ${failures.join("; ")}`);
    process.exit(1);
}
