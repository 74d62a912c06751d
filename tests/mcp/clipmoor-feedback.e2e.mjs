// End to end: an agent's problem reports through the real app to the python feedback service of the
// v1 contract on 127.0.0.1 (Feedback/testing/feedback_service.py). The MCP SDK client starts the
// built clipmoor-mcp, which launches the app with the service's address and a 1 s outbox loop.
// Usage: node clipmoor-feedback.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) without the SDK.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, appEnvironment, appProcesses, loadSdk, startFeedbackService, stop } from "./e2e-support.mjs";

const { server, app } = bundleFromArguments("clipmoor-feedback.e2e.mjs");
const { Client, StdioClientTransport } = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmfeedback-"));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const { service, base, control, state } = await startFeedbackService(home);

// The sent log, wherever the identity's support folder lies.
function sentLog() {
    const find = (folder) => {
        for (const name of readdirSync(folder)) {
            const path = join(folder, name);
            if (name === "sent.json" && folder.endsWith("Feedback")) return path;
            if (statSync(path).isDirectory()) {
                const found = find(path);
                if (found) return found;
            }
        }
        return null;
    };
    const file = find(home);
    return file ? JSON.parse(readFileSync(file, "utf8")) : [];
}

const env = appEnvironment(home, {
    CLIPMOOR_APP_TEST_FEEDBACK_BASE: base,
    CLIPMOOR_APP_TEST_TIMEOUTS: JSON.stringify({ outbox_s: 1 }),
});

let client;
let failed = false;
const step = (text) => console.log(`ok   ${text}`);
try {
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: home });
    let stderr = "";
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Feedback E2E", version: "2.0" });
    await client.connect(transport);
    const call = async (args) => {
        const answer = await client.callTool({ name: "send_feedback", arguments: args }, undefined, { timeout: 120000 });
        return { error: answer.isError === true, body: JSON.parse(answer.content[0].text) };
    };
    const sent = async (args) => {
        const { error, body } = await call(args);
        assert.ok(!error, JSON.stringify(body) + stderr);
        return body;
    };

    let body = await sent({ message: "Export hangs at 99% on take T1", include_diagnostics: false });
    assert.equal(body.status, "sent", JSON.stringify(body));
    assert.equal(body.reference, "fb_1");
    let stored = (await state()).reports.fb_1;
    assert.equal(stored.completed, true);
    assert.equal(stored.report.message, "Export hangs at 99% on take T1");
    assert.equal(stored.report.mcp_client.name, "feedback-e2e");
    assert.equal(sentLog()[0].reference, "fb_1");
    step("a text report is sent and answered with its reference");

    body = await sent({ message: "export hangs at 99 % on take t1!" });
    assert.equal(body.status, "duplicate", JSON.stringify(body));
    assert.equal(body.reference, "fb_1");
    step("its repeat is a duplicate");

    await control({ inject: [{ method: "POST", path: "/v1/feedback", status: 503, times: 3 }] });
    body = await sent({ message: "The service was down for this one", include_diagnostics: false });
    assert.equal(body.status, "queued", JSON.stringify(body));
    let delivered = false;
    for (let i = 0; i < 100 && !delivered; ++i) {
        await sleep(200);
        delivered = sentLog().some((e) => e.message.startsWith("The service was down") && e.status === "sent");
    }
    assert.ok(delivered, JSON.stringify(sentLog()));
    step("a report queued while the service is down is sent by the outbox loop, and the sent log agrees");

    await control({ inject: [{ method: "POST", path: "/v1/feedback", status: 400, times: 1 }] });
    body = await call({ message: "This one is refused", include_diagnostics: false });
    assert.equal(body.body.status, "failed", JSON.stringify(body));
    assert.equal(sentLog().find((e) => e.message === "This one is refused").status, "failed");
    step("a refused report ends failed");

    const notes = join(home, "notes.txt");
    writeFileSync(notes, "private notes");
    body = await sent({ message: "See my notes", attachments: [{ path: notes }], wait_seconds: 0 });
    assert.equal(body.status, "awaiting_user", JSON.stringify(body));
    assert.match(body.why_window, /Without attachments\[\]\.path, recordings or a screenshot, reports are sent directly\.$/);
    step("a file from disk waits for the user");

    for (let i = 0; i < 7; ++i) {
        body = await sent({ message: `Distinct finding number ${i} about zooms`, include_diagnostics: false });
        assert.equal(body.status, "sent", JSON.stringify(body));
    }
    const limited = await call({ message: "One finding too many", include_diagnostics: false });
    assert.ok(limited.error, JSON.stringify(limited.body));
    assert.equal(limited.body.code, "rate_limited");
    assert.ok(limited.body.retry_after_ms > 0, JSON.stringify(limited.body));
    step("the eleventh automatic report of the hour is rate limited");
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
