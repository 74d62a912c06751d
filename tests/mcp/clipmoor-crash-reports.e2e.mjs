// End to end, inside a desktop session of its own: the real app is crashed with SIGSEGV, and the report
// its crash handler writes reaches problem reports after the next start. An agent's report carries it
// in its diagnostics, and the Send Feedback window's Crash Reports button (pressed through the
// accessibility bus) attaches it; both arrive at the python feedback service on 127.0.0.1.
// Usage: node clipmoor-crash-reports.e2e.mjs <Clipmoor.app> <atspi-names.py>. Exits 77 (skipped)
// without the SDK.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { bundleFromArguments, appEnvironment, appProcesses, loadSdk, running, sleep, startFeedbackService, stop, untilAccessible, connectAgent } from "./e2e-support.mjs";

const { server, app, extras: [reader] } = bundleFromArguments("clipmoor-crash-reports.e2e.mjs", "atspi-names.py");
const sdk = await loadSdk();

const here = dirname(fileURLToPath(import.meta.url));
const home = mkdtempSync(join(tmpdir(), "cmcrash-"));
const { service, base, state } = await startFeedbackService(home);
const reportWith = async (message) => Object.values((await state()).reports).find((r) => r.report.message === message);

// The crash reports the crash handler wrote, wherever the identity's support folder lies.
function crashFiles() {
    const found = [];
    const walk = (folder) => {
        for (const name of readdirSync(folder)) {
            const path = join(folder, name);
            if (statSync(path).isDirectory()) walk(path);
            else if (folder.endsWith("DiagnosticReports") && /^Clipmoor-.*\.ips$/.test(name)) found.push(name);
        }
    };
    walk(home);
    return found;
}

// The app on the session's display with its accessibility on, so the window can be pressed.
const env = appEnvironment(home, {
    CLIPMOOR_APP_TEST_FEEDBACK_BASE: base,
    QT_QPA_PLATFORM: "xcb",
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON: "1",
}, { desktop: true });

let client;
let failed = false;
try {
    const agent = await connectAgent(sdk, { server, env, cwd: home, name: "Crash Reports E2E" });
    client = agent.client;
    const send = async (args) => {
        const answer = await client.callTool({ name: "send_feedback", arguments: args }, undefined, { timeout: 120000 });
        return { error: answer.isError === true, body: JSON.parse(answer.content[0].text) };
    };

    // Any call starts the app.
    let answer = await send({ message: "Before the crash", include_diagnostics: false });
    assert.equal(answer.body.status, "sent", JSON.stringify(answer.body) + agent.stderr());
    const [crashed] = appProcesses(app, home);
    assert.ok(crashed, "the app is not running");
    process.kill(crashed, "SIGSEGV");
    for (let i = 0; i < 600 && running(crashed); ++i) await sleep(50);
    assert.ok(!running(crashed), "the app outlived its SIGSEGV");
    const written = crashFiles();
    assert.equal(written.length, 1, `the crash handler wrote ${JSON.stringify(written)}`);
    console.log(`ok   the app crashed with SIGSEGV and its handler wrote ${written[0]}`);

    // The next call starts the app again (the first may meet the dead app's connection, and is
    // retried as its answer says).
    const message = "Clipmoor vanished while I filmed";
    for (let i = 0; i < 10; ++i) {
        answer = await send({ message });
        if (!answer.error) break;
        await sleep(500);
    }
    assert.equal(answer.body.status, "sent", JSON.stringify(answer.body) + agent.stderr());
    const received = await reportWith(message);
    const listed = received.report.diagnostics?.crash_reports ?? [];
    const entry = listed.find((crash) => crash.file === written[0]);
    assert.ok(entry, `the diagnostics list ${JSON.stringify(listed)}, not ${written[0]}`);
    assert.equal(entry.process, "Clipmoor");
    assert.match(entry.exception ?? "", /SIGSEGV/);
    console.log("ok   the next start's report lists the crash in its diagnostics");

    // A file from disk opens the Send Feedback window for the user.
    const notes = join(home, "notes.txt");
    writeFileSync(notes, "what I did before it vanished");
    const windowMessage = "It crashed, crash report attached";
    answer = await send({ message: windowMessage, attachments: [{ path: notes }], include_diagnostics: false,
                          wait_seconds: 0 });
    assert.equal(answer.body.status, "awaiting_user", JSON.stringify(answer.body));
    const draft = answer.body.draft_id;
    const [pid] = appProcesses(app, home);
    const press = (button) => {
        const pressed = spawnSync("/usr/bin/python3", [join(here, "../x11/press-button.py"), String(pid), "Send Feedback", button],
                                  { encoding: "utf8", timeout: 60000 });
        assert.equal(pressed.status, 0, pressed.stdout + pressed.stderr + agent.stderr());
    };
    press("Crash Reports");
    // Each attachment row has a remove button named after it.
    await untilAccessible(reader, pid, "the crash report's attachment row",
                          (items) => items.some(([, name]) => name === `Remove ${written[0]}`));
    press("Send");
    for (let i = 0; i < 100; ++i) {
        answer = await send({ draft_id: draft, wait_seconds: 1 });
        if (answer.body.status === "sent") break;
        await sleep(100);
    }
    assert.equal(answer.body.status, "sent", JSON.stringify(answer.body));
    const attached = (await reportWith(windowMessage)).attachments.map((file) => file.name);
    assert.ok(attached.includes(written[0]), JSON.stringify(attached));
    console.log("ok   the window's Crash Reports button attached it to the report that was sent");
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
