// Trying the README walk-through (not committed).
import { connectAgent, loadSdk } from "./e2e-support.mjs";
import { mkdtempSync } from "node:fs";
import { join } from "node:path";
const sdk = await loadSdk();
const home = mkdtempSync("/tmp/fh-walk/home-");
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"), https_proxy: "http://127.0.0.1:1", HTTPS_PROXY: "http://127.0.0.1:1" };
delete env.QT_QPA_PLATFORM;
const agent = await connectAgent(sdk, { server: process.argv[2], env, cwd: home, name: "walk" });
const show = (name, value) => console.log(`== ${name}\n${JSON.stringify(value, null, 1).slice(0, 2500)}`);
try {
    const doctor = await agent.call("doctor", {});
    show("doctor", { ok: doctor.ok, summary: doctor.summary, rows: doctor.checks.map((c) => `${c.id}:${c.status}: ${c.detail}`) });
    const prepared = await agent.call("prepare_macos", { bundle_id: "org.gnome.Calculator" });
    show("prepare_macos", { ok: prepared.ok, app: prepared.app, session_id: prepared.session_id, notes: prepared.notes });
    const take = await agent.call("start_take", { title: "Add two numbers" });
    show("start_take", take);
    const t0 = Date.now();
    for (const [label, caption] of [["2 2", "Type two"], ["+ +", "Add"], ["3 3", "Type three"], ["= =", "See the sum"]]) {
        const done = await agent.call("tap", { label, caption });
        console.log(`tap ${label}: ${JSON.stringify(done).slice(0, 200)}`);
    }
    const ended = await agent.call("end_take", {});
    show("end_take", ended);
    const rendered = await agent.call("render", { take_id: ended.take_id });
    show("render", rendered);
    const exported = await agent.call("export", { take_id: ended.take_id, presets: ["x_16x9"] });
    show("export", exported);
} catch (e) { console.log("FAILED", e.message.slice(0, 3000)); }
await agent.client.close();
console.log("HOME", home);
