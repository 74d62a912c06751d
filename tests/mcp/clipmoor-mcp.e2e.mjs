// End-to-end test of clipmoor-mcp with the real MCP SDK client, the way an agent's client starts it.
// Usage: node clipmoor-mcp.e2e.mjs <path to clipmoor-mcp>. Exits 77 (skipped) when the SDK is not
// installed (scripts/setup.sh runs `npm ci` here).
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { accessSync, constants } from "node:fs";

const SKIP = 77;
const server = process.argv[2];
if (!server) {
    console.error("usage: node clipmoor-mcp.e2e.mjs <path to clipmoor-mcp>");
    process.exit(2);
}
accessSync(server, constants.X_OK);

let Client, StdioClientTransport;
try {
    ({ Client } = await import("@modelcontextprotocol/sdk/client/index.js"));
    ({ StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js"));
} catch (error) {
    console.log(`SKIPPED: @modelcontextprotocol/sdk is not installed (${error.code ?? error.message}); run scripts/setup.sh`);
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

// The SDK validates every answer against the protocol's schemas, so shape faults fail here.
await check("SDK client: initialize, tools, prompt, guide and a tool call", async () => {
    const transport = new StdioClientTransport({ command: server, args: [], stderr: "pipe" });
    const client = new Client({ name: "Clipmoor E2E", version: "1.0.0" });
    await client.connect(transport);
    try {
        assert.equal(client.getServerVersion().name, "clipmoor");
        assert.ok(client.getServerCapabilities().tools.listChanged);
        assert.match(client.getInstructions(), /^Clipmoor films demos of iOS Simulator and Mac apps\./);

        const { tools } = await client.listTools();
        assert.equal(tools.length, 26);
        assert.equal(tools[0].name, "list_targets");
        assert.equal(tools[25].name, "import_video");
        for (const tool of tools) {
            assert.deepEqual(Object.keys(tool).sort(), ["description", "inputSchema", "name"], tool.name);
            assert.equal(tool.inputSchema.type, "object", tool.name);
            assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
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

        // No app is reachable: the failure is a tool result, not a protocol error.
        const result = await client.callTool({ name: "tap", arguments: { id: "add", caption: "Add a todo" } });
        assert.equal(result.isError, true);
        const error = JSON.parse(result.content[0].text);
        assert.equal(error.code, "app_unreachable");
        assert.ok(error.message.length > 0);
        assert.ok(error.docs.endsWith("#app-unreachable"));

        const unknown = await client.callTool({ name: "Tap", arguments: {} });
        assert.equal(unknown.isError, true);
        assert.equal(JSON.parse(unknown.content[0].text).code, "unknown_tool");

        await client.ping();
    } finally {
        await client.close();
    }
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

if (failures.length > 0) {
    console.log(`${failures.length} check(s) failed: ${failures.join("; ")}`);
    process.exit(1);
}
