// End to end, inside a desktop session of its own: an agent's report with a file from disk waits for
// the user; the Send Feedback window appears on the real app, its Send button is pressed through the
// accessibility bus (tests/x11/press-button.py), and asking about the draft answers sent.
// Usage: node clipmoor-feedback-window.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { accessSync, constants, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { appEnvironment, appProcesses, loadSdk, sleep, stop } from "./e2e-support.mjs";

const bundle = process.argv[2];
if (!bundle) {
    console.error("usage: node clipmoor-feedback-window.e2e.mjs <Clipmoor.app>");
    process.exit(2);
}
const server = join(bundle, "Contents/MacOS/clipmoor-mcp");
const app = join(bundle, "Contents/MacOS/Clipmoor");
accessSync(server, constants.X_OK);
const { Client, StdioClientTransport } = await loadSdk();

const here = dirname(fileURLToPath(import.meta.url));
const home = mkdtempSync(join(tmpdir(), "cmfeedbackwindow-"));
const portFile = join(home, "service.port");
const service = spawn("python3", [join(here, "../../Feedback/testing/feedback_service.py"), portFile], { stdio: "inherit" });
for (let i = 0; i < 500 && !existsSync(portFile); ++i) await sleep(20);
const base = `http://127.0.0.1:${readFileSync(portFile, "utf8")}`;

// The app on the session's display with its accessibility on, so the window can be pressed.
const env = appEnvironment(home, {
    CLIPMOOR_APP_TEST_FEEDBACK_BASE: base,
    QT_QPA_PLATFORM: "xcb",
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON: "1",
}, { desktop: true });

let client;
let failed = false;
try {
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Feedback Window E2E", version: "1.0" });
    await client.connect(transport);
    const call = async (args) => {
        const answer = await client.callTool({ name: "send_feedback", arguments: args }, undefined, { timeout: 120000 });
        assert.ok(answer.isError !== true, answer.content[0].text + stderr);
        return JSON.parse(answer.content[0].text);
    };

    const notes = join(home, "notes.txt");
    writeFileSync(notes, "the steps that hang");
    let body = await call({ message: "Export hangs, notes attached", attachments: [{ path: notes }],
                            include_diagnostics: false, wait_seconds: 0 });
    assert.equal(body.status, "awaiting_user", JSON.stringify(body));
    const draft = body.draft_id;
    assert.ok(draft, JSON.stringify(body));

    const [pid] = appProcesses(app, home);
    assert.ok(pid, "the app is not running");
    const pressed = spawnSync("/usr/bin/python3", [join(here, "../x11/press-button.py"), String(pid), "Send Feedback", "Send"],
                              { encoding: "utf8", timeout: 60000 });
    assert.equal(pressed.status, 0, pressed.stdout + pressed.stderr + stderr);
    console.log("ok   the Send Feedback window appeared and its Send button was pressed by name");

    for (let i = 0; i < 100; ++i) {
        body = await call({ draft_id: draft, wait_seconds: 1 });
        if (body.status === "sent") break;
        await sleep(100);
    }
    assert.equal(body.status, "sent", JSON.stringify(body));
    assert.match(body.reference ?? "", /^fb_/);
    console.log("ok   asking about the draft answers sent");
} catch (error) {
    failed = true;
    console.error(error);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    service.kill();
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
