// End to end, inside a desktop session of its own: an agent's report with a file from disk waits for
// the user; the Send Feedback window appears on the real app, its Send button is pressed through the
// accessibility bus (tests/x11/press-button.py), and asking about the draft answers sent. Then a
// 50 MB report is sent the same way, the app is killed in the middle of its upload, and the next
// start sends the rest from the outbox without sending the parts that arrived again.
// Usage: node clipmoor-feedback-window.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { bundleFromArguments, appEnvironment, appProcesses, loadSdk, sleep, startFeedbackService, stop } from "./e2e-support.mjs";

const { server, app } = bundleFromArguments("clipmoor-feedback-window.e2e.mjs");
const { Client, StdioClientTransport } = await loadSdk();

const here = dirname(fileURLToPath(import.meta.url));
const home = mkdtempSync(join(tmpdir(), "cmfeedbackwindow-"));
const { service, base, control, state } = await startFeedbackService(home);

// The app on the session's display with its accessibility on, so the window can be pressed.
const env = appEnvironment(home, {
    CLIPMOOR_APP_TEST_FEEDBACK_BASE: base,
    CLIPMOOR_APP_TEST_TIMEOUTS: JSON.stringify({ outbox_s: 1 }),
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

    const pressSend = () => {
        const [pid] = appProcesses(app, home);
        assert.ok(pid, "the app is not running");
        const pressed = spawnSync("/usr/bin/python3", [join(here, "../x11/press-button.py"), String(pid), "Send Feedback", "Send"],
                                  { encoding: "utf8", timeout: 60000 });
        assert.equal(pressed.status, 0, pressed.stdout + pressed.stderr + stderr);
    };
    pressSend();
    console.log("ok   the Send Feedback window appeared and its Send button was pressed by name");

    for (let i = 0; i < 100; ++i) {
        body = await call({ draft_id: draft, wait_seconds: 1 });
        if (body.status === "sent") break;
        await sleep(100);
    }
    assert.equal(body.status, "sent", JSON.stringify(body));
    assert.match(body.reference ?? "", /^fb_/);
    console.log("ok   asking about the draft answers sent");

    // 50 MB in 8 MiB parts; the fourth part hangs, and the app is killed while it waits.
    await control({ part_size: 8 * 1024 * 1024, inject: [{ method: "PUT", path: "/parts/4", status: "hang", times: 1 }] });
    const movie = join(home, "screen recording.mp4");
    writeFileSync(movie, Buffer.alloc(50 * 1000 * 1000, 7));
    body = await call({ message: "The long recording that shows the stall", attachments: [{ path: movie }],
                        include_diagnostics: false, wait_seconds: 0 });
    assert.equal(body.status, "awaiting_user", JSON.stringify(body));
    pressSend();
    let report;
    for (let i = 0; i < 300; ++i) {
        const reports = Object.values((await state()).reports);
        report = reports.find((r) => r.report.message.startsWith("The long recording"));
        if (report && Object.keys(report.parts).length >= 3) break;
        await sleep(100);
    }
    assert.ok(report && Object.keys(report.parts).length >= 3, JSON.stringify(report?.parts));
    const before = { ...report.arrivals };
    for (const pid of appProcesses(app, home)) process.kill(pid, "SIGKILL");
    for (let i = 0; i < 100 && appProcesses(app, home).length > 0; ++i) await sleep(50);
    console.log(`ok   the app was killed with ${Object.keys(before).length} of ${report.attachments[0].parts} parts sent`);

    // Any call starts the app again (the first may meet the dead app's connection, and is retried as
    // its answer says); the new app's outbox loop resumes the upload at once.
    let restarted = false;
    for (let i = 0; i < 10 && !restarted; ++i) {
        const answer = await client.callTool({ name: "send_feedback", arguments: {
            message: "Back after a restart, a new finding", include_diagnostics: false } }, undefined, { timeout: 120000 });
        restarted = answer.isError !== true;
        if (!restarted) await sleep(500);
    }
    assert.ok(restarted, "the app did not start again" + stderr);
    for (let i = 0; i < 300; ++i) {
        report = Object.values((await state()).reports).find((r) => r.report.message.startsWith("The long recording"));
        if (report.completed) break;
        await sleep(100);
    }
    assert.equal(report.completed, true, JSON.stringify(report.arrivals));
    assert.equal(Object.keys(report.parts).length, report.attachments[0].parts, JSON.stringify(report.arrivals));
    for (const key of Object.keys(before)) assert.equal(report.arrivals[key], 1, `${key} was sent again`);
    console.log("ok   the next start sent the remaining parts and none of the ones that had arrived");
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
