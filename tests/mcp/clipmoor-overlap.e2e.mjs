// Overlapping requests end to end on an X display: four clipmoor-mcp servers started by the MCP SDK
// client share one app (the first launches it), each with six tool calls in flight at a time, of the
// tools whose answers read the display on the request's own thread (doctor, list_targets) and of one
// that does not (update_status). Every call is answered and the app is still the one running at the end.
// Runs inside a desktop session of its own (tests/x11/x11-session.sh).
// Usage: node clipmoor-overlap.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK or a display.
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, running, stop, connectAgent } from "./e2e-support.mjs";

const { server, app } = bundleFromArguments("clipmoor-overlap.e2e.mjs");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}

const sdk = await loadSdk();

const servers = 4;
const inFlight = 6;
const callsEach = 300;  // per server: 100 of each tool
const tools = ["doctor", "list_targets", "update_status"];

const home = mkdtempSync(join(tmpdir(), "cmoverlap-"));
mkdirSync(join(home, "work"));
// The app on the session's display, as on a desktop (Qt's own X connection beside the app's).
const env = appEnvironment(home, { QT_QPA_PLATFORM: "xcb" }, { desktop: true });

const agents = [];
let failed = false;
async function connect(index) {
    const agent = await connectAgent(sdk, { server, env, cwd: join(home, "work"), name: `Clipmoor Overlap E2E ${index}` });
    agents.push(agent);
    return agent.client;
}
// What the servers wrote to standard error, the last of it.
const serverOutput = () => agents.map((agent) => agent.stderr()).join("").slice(-3000);

// `count` calls on one server, `inFlight` at a time; the answers' texts (an error's too) by tool.
async function callMany(client, count) {
    const failures = [];
    let next = 0;
    async function lane() {
        while (next < count) {
            const number = next++;
            const name = tools[number % tools.length];
            try {
                const answer = await client.callTool({ name, arguments: {} }, undefined, { timeout: 120000 });
                const text = answer.content?.[0]?.text ?? "";
                // An answer the app could not give is an error the agent reads, never a lost call.
                if (answer.isError) failures.push(`${name} #${number}: ${text}`);
                else if (name === "doctor") {
                    const displays = JSON.parse(text).checks.find((check) => check.id === "displays");
                    assert.equal(displays?.detail, "One display.", text);
                }
            } catch (error) {
                failures.push(`${name} #${number}: ${error.message}`);
            }
        }
    }
    await Promise.all(Array.from({ length: inFlight }, lane));
    return failures;
}

try {
    // The first server launches the app; the others find it running.
    const first = await connect(0);
    const hello = await first.callTool({ name: "update_status", arguments: {} });
    assert.notEqual(hello.isError, true, JSON.stringify(hello) + serverOutput());
    for (let index = 1; index < servers; ++index) await connect(index);
    const pids = appProcesses(app, home);
    assert.equal(pids.length, 1, `not one app running: ${pids}`);
    const [pid] = pids;

    const began = Date.now();
    const failures = (await Promise.all(agents.map((agent) => callMany(agent.client, callsEach)))).flat();
    console.log(`${servers * callsEach} calls through ${servers} servers, ${inFlight} in flight each, took ` +
        `${((Date.now() - began) / 1000).toFixed(1)} s`);
    assert.ok(running(pid), `the app (pid ${pid}) ended under overlapping calls\n${serverOutput()}`);
    // clipmoor-mcp starts the app again when it goes: the same pid shows that it never went.
    assert.deepEqual(appProcesses(app, home), pids, "the app was replaced while the calls ran");
    assert.deepEqual(failures, [], `${failures.length} calls failed\n${serverOutput()}`);
    console.log("ok   overlapping doctor, list_targets and update_status calls through four servers");
} catch (error) {
    failed = true;
    console.log(`FAIL overlapping calls on a desktop\n${error.stack ?? error}`);
} finally {
    await Promise.all(agents.map((agent) => agent.client.close().catch(() => {})));
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
