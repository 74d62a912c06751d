// End to end with the real app: the MCP SDK client starts the built clipmoor-mcp from the build's
// app bundle, the server launches the real app (offscreen, with a HOME and XDG folders of its own)
// and forwards the doctor to it. Usage: node clipmoor-app.e2e.mjs <Clipmoor.app>. Exits 77 (skipped)
// when the SDK is not installed (scripts/setup.sh --tests runs `npm ci` here).
//
// The app is launched detached, so it is no child of this test: it is found through the socket's
// "_hello" answer, cross-checked in /proc (its executable and its HOME), and stopped with SIGTERM.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
    existsSync, mkdtempSync, rmSync,
} from "node:fs";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, stop } from "./e2e-support.mjs";

const { bundle, server, app } = bundleFromArguments("clipmoor-app.e2e.mjs");

const { Client, StdioClientTransport } = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmapp-"));
const env = appEnvironment(home);

// The socket this HOME gives, as the app itself computes it.
function socketPath() {
    const printed = spawnSync(app, ["--print-identity"], { env, encoding: "utf8", timeout: 20000 });
    assert.equal(printed.status, 0, printed.stderr);
    const line = printed.stdout.split("\n").find((text) => text.startsWith("socket: "));
    assert.ok(line, printed.stdout);
    return line.slice("socket: ".length);
}

// One framed request over the app's socket (4-byte big-endian length, then JSON).
function call(path, tool, args) {
    return new Promise((resolve, reject) => {
        const socket = createConnection(path);
        let buffer = Buffer.alloc(0);
        const timer = setTimeout(() => socket.destroy(new Error(`no answer to ${tool}`)), 10000);
        socket.on("connect", () => {
            const body = Buffer.from(JSON.stringify({ id: 1, tool, arguments: args }));
            const header = Buffer.alloc(4);
            header.writeUInt32BE(body.length);
            socket.write(Buffer.concat([header, body]));
        });
        socket.on("data", (chunk) => {
            buffer = Buffer.concat([buffer, chunk]);
            if (buffer.length >= 4 && buffer.length >= 4 + buffer.readUInt32BE(0)) {
                clearTimeout(timer);
                socket.end();
                resolve(JSON.parse(buffer.subarray(4, 4 + buffer.readUInt32BE(0)).toString("utf8")));
            }
        });
        socket.on("error", (error) => {
            clearTimeout(timer);
            reject(error);
        });
    });
}

let client;
let failed = false;
try {
    const socket = socketPath();
    assert.ok(!existsSync(socket), "a socket before the app started");

    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor App E2E", version: "1.0.0" });
    await client.connect(transport);

    // "macos" keeps the doctor off the iOS tool chain, which this machine does not have.
    const answer = await client.callTool({ name: "doctor", arguments: { platform: "macos" } });
    assert.notEqual(answer.isError, true, JSON.stringify(answer) + stderr);
    const report = JSON.parse(answer.content[0].text);
    const ids = report.checks.map((check) => check.id);
    // The server's own row leads; the app's rows follow in the app's order.
    assert.deepEqual(ids.slice(0, 4), ["mcp_server", "app", "macos", "disk"], JSON.stringify(report));
    const appRow = report.checks[ids.indexOf("app")];
    assert.ok(appRow.detail.startsWith("Clipmoor "), appRow.detail);
    assert.ok(appRow.detail.includes(` at ${bundle}.`), appRow.detail);
    assert.equal(appRow.status, "warn", "the build's bundle is not in /Applications");
    assert.equal(typeof report.summary, "string");

    // The app answering is the app the server launched from this bundle, under this HOME.
    const hello = await call(socket, "_hello", {});
    const pid = hello.result.pid;
    assert.deepEqual(appProcesses(app, home), [pid], `the app answering is not the one running from ${app}`);
    console.log("ok   doctor through clipmoor-mcp from the launched app");

    // The studio answers the filming tools: nothing is prepared yet, arguments are checked before
    // anything runs, and a name it has no handler for is refused by name.
    const errorOf = (answer) => {
        assert.equal(answer.isError, true, JSON.stringify(answer));
        return JSON.parse(answer.content[0].text);
    };
    const notPrepared = errorOf(await client.callTool({ name: "tap", arguments: { label: "Sign in" } }));
    assert.equal(notPrepared.code, "not_prepared", JSON.stringify(notPrepared));
    assert.equal(notPrepared.message, "No app is prepared: call prepare_ios or prepare_macos first.");
    const badNth = errorOf(await client.callTool({ name: "tap", arguments: { nth: 1.5 } }));
    assert.equal(badNth.code, "bad_request", JSON.stringify(badNth));
    assert.ok(badNth.message.startsWith("Invalid argument nth: "), badNth.message);
    // The MCP server refuses a name outside its catalogue itself; on the app's channel the studio does.
    const unknownHere = errorOf(await client.callTool({ name: "Tap", arguments: {} }));
    assert.equal(unknownHere.code, "unknown_tool", JSON.stringify(unknownHere));
    const unknownThere = await call(socket, "Tap", {});
    assert.equal(unknownThere.error?.code, "unknown_tool", JSON.stringify(unknownThere));
    assert.equal(unknownThere.error.hint, "Clipmoor does not implement Tap.");
    console.log("ok   the studio answers tap, a bad nth and an unknown name");

    await client.close();
    client = undefined;
    await stop(pid);
    assert.ok(!existsSync(socket), "the socket outlived the app");
    console.log("ok   the app stopped and removed its socket");
} catch (error) {
    failed = true;
    console.log(`FAIL the launched app through clipmoor-mcp\n${error.stack ?? error}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) {
        failed = true;
        console.log(`FAIL an app (pid ${pid}) was left running`);
        await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    }
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
