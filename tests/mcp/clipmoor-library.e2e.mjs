// End to end of the library window while an agent films: inside a desktop session of its own
// (tests/x11/x11-session.sh), the real app shows its library on the test display, the MCP SDK client
// starts the build's clipmoor-mcp (which finds the running app) and films a take of the Qt fixture app.
// Without any input to the app, what assistive technology reads of its window (AT-SPI, through
// tests/x11/atspi-names.py) shows the live banner's title and latest caption, then the new take's card.
// Usage: node clipmoor-library.e2e.mjs <Clipmoor.app> <clipmoor-fixture> <atspi-names.py>. Exits 77
// (skipped) when the SDK is not installed or no display is set.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, stop, untilAccessible, connectAgent } from "./e2e-support.mjs";

const { server, app, extras: [fixture, reader] } = bundleFromArguments("clipmoor-library.e2e.mjs", "clipmoor-fixture", "atspi-names.py");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}

const sdk = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmlib-"));
for (const folder of ["tmp", "work"]) mkdirSync(join(home, folder), { recursive: true });
// The app draws its window on the test display and always speaks to the accessibility bus.
const env = appEnvironment(home, { TMPDIR: join(home, "tmp"), QT_QPA_PLATFORM: "xcb",
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON: "1" }, { desktop: true });
const fixtureEnv = { QT_QPA_PLATFORM: "xcb" };

const untilRead = (pid, what, test) => untilAccessible(reader, pid, what, test);
const named = (items, test) => items.some(([, name]) => test(name));

let client;
let failed = false;
let agent;
let appOutput = "";
const shown = spawn(app, [], { env, stdio: ["ignore", "ignore", "pipe"] });
shown.stderr.on("data", (chunk) => (appOutput += chunk));
try {
    await untilRead(shown.pid, "the library window", (items) => named(items, (name) => name === "All Takes"));
    console.log("ok   the library window is read over AT-SPI");

    agent = await connectAgent(sdk, { server, env, cwd: join(home, "work"), name: "Clipmoor Library E2E", timeout: 240000 });
    client = agent.client;
    const call = agent.call;

    await call("prepare_macos", { app_path: fixture, window_size: [1280, 720], env: fixtureEnv });
    await call("start_take", { title: "Library take" });
    await call("tap", { label: "Add", caption: "Add one" });
    const live = await untilRead(shown.pid, "the live banner", (items) =>
        named(items, (name) => name === "Filming \u201CLibrary take\u201D") && named(items, (name) => name === "Add one"));
    assert.ok(named(live, (name) => name === "Stop Take"), JSON.stringify(live));
    console.log("ok   the live banner reads the take's title and its latest caption");

    const ended = await call("end_take");
    assert.ok(ended.files?.video, JSON.stringify(ended));
    await untilRead(shown.pid, "the new card", (items) =>
        named(items, (name) => name.startsWith("Library take, ")) && !named(items, (name) => name.startsWith("Filming ")));
    console.log("ok   the banner leaves and the new take's card is read");

    await client.close();
    client = undefined;
} catch (error) {
    failed = true;
    console.log(`FAIL the library while an agent films\n${error.stack ?? error}\n${agent?.stderr() ?? ""}\n${appOutput.slice(-4000)}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
