// What the end-to-end tests of the real app share: finding the app they launched (detached, so no
// child of the test) by its executable and its HOME in /proc, and stopping it.
import { readFileSync, readdirSync, readlinkSync } from "node:fs";

// Exit code ctest reads as "skipped".
export const SKIP = 77;

// The MCP SDK client, or a skip when `npm ci` has not run here (scripts/setup.sh runs it).
export async function loadSdk() {
    try {
        const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
        const { StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js");
        return { Client, StdioClientTransport };
    } catch (error) {
        console.log(`SKIPPED: @modelcontextprotocol/sdk is not installed (${error.code ?? error.message}); run scripts/setup.sh`);
        process.exit(SKIP);
    }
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
