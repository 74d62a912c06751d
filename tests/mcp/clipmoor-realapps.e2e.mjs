// End to end of filming an everyday desktop app nobody here wrote (mousepad, GTK 3, as Debian ships it)
// inside a desktop session of its own: the agent prepares it by its desktop entry at 1280 × 720, reads
// its menu bar and document, opens the File menu, types into the document, records a take (raw.mov that
// ffprobe reads) and renders it; a second prepare of the same app meets no leftover copy (the first one,
// with unsaved text, is ended for sure) and films the main window at the flow's size; a take saves two typed
// lines through File > Save As..., whose dialog is listed whole within the window, typed into and seen in the
// film. Then a GTK 4 app (whose Save As dialog, opened from its popover menu, saves a typed line), a Qt 6 app (whose Edit > Preferences...
// dialog is opened and closed) and a web page in Chromium's app mode, each when installed, go through the same
// steps, and two GTK 3 dialogs (zenity) are typed into and answered, which ends them. A GTK 3 menu, a GTK 4
// popover and a Qt menu are read back from the takes' frames where they were tapped open.
// Usage: node clipmoor-realapps.e2e.mjs <Clipmoor.app>. Exits 77 (skipped) when the SDK or mousepad is
// not installed or no display is set.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { bundleFromArguments, SKIP, appEnvironment, appProcesses, loadSdk, sleep, stop, screenElements, findElement } from "./e2e-support.mjs";

const { server, app } = bundleFromArguments("clipmoor-realapps.e2e.mjs");
if (!process.env.DISPLAY) {
    console.log("SKIPPED: no X display (run inside tests/x11/x11-session.sh)");
    process.exit(SKIP);
}
if (!existsSync("/usr/bin/mousepad")) {
    console.log("SKIPPED: mousepad is not installed (scripts/setup.sh installs it)");
    process.exit(SKIP);
}

const { Client, StdioClientTransport } = await loadSdk();

const home = mkdtempSync(join(tmpdir(), "cmreal-"));
for (const folder of ["tmp", "work"]) mkdirSync(join(home, folder), { recursive: true });
const env = appEnvironment(home, { TMPDIR: join(home, "tmp") }, { desktop: true });

const formPage = `<!doctype html>
<html><head><title>Sign up</title></head>
<body><h1>Sign up</h1>
<form onsubmit="return false;"><label for="name">Your name</label><input id="name" type="text">
<button type="submit">Send</button></form></body></html>
`;

// Per family: how prepare_macos starts it, what a read of its window lists ([role, label]), a menu of its
// menu bar and an item it lists, a tab that shows the input, the input typed into (tapped and typed at
// by its role alone with `byRole`) and the text typed, what the take taps, and for a dialog (kept at
// its own size) the button that answers it and so ends the app.
function families(page, profile) {
    return [
        {
            name: "GTK 3 entry dialog (zenity --entry)", program: "/usr/bin/zenity", dialog: true,
            prepare: { app_path: "/usr/bin/zenity", launch_args: ["--entry", "--text=Your name"] },
            shown: [["StaticText", "Your name"], ["TextField"], ["Button", "Cancel"], ["Button", "OK"]],
            input: ["TextField"], byRole: true, typed: "Gr\u00fc\u00dfe \u2713", answer: "OK",
        },
        {
            name: "GTK 3 message dialog (zenity --question)", program: "/usr/bin/zenity", dialog: true,
            prepare: { app_path: "/usr/bin/zenity", launch_args: ["--question", "--text=Film this dialog?"] },
            shown: [["StaticText", "Film this dialog?"], ["Button", "No"], ["Button", "Yes"]],
            answer: "Yes",
        },
        {
            name: "GTK 4 (GNOME Text Editor)", program: "/usr/bin/gnome-text-editor",
            prepare: { bundle_id: "org.gnome.TextEditor" },
            shown: [["Button", "New tab (Ctrl+T)"], ["TextArea"]], input: ["TextArea"], filmed: "New tab (Ctrl+T)",
            filmedMenu: ["Menu", "Button", /^Preferences$/], saves: "gtk4-line.txt",
        },
        {
            name: "Qt 6 (Qt Assistant)", program: "/usr/lib/qt6/bin/assistant",
            prepare: { app_path: "/usr/lib/qt6/bin/assistant", env: { QT_QPA_PLATFORM: "xcb" } },
            shown: [["MenuBarItem", "File"], ["Tab", "Contents"], ["Tab", "Index"]],
            menu: ["File", "New Tab"], opens: ["Edit", "Preferences...", "Preferences", "Cancel"],
            reveal: "Index", input: ["TextField", "Look for:"], filmed: "Contents",
            filmedMenu: ["Edit", "MenuBarItem", /^Preferences/],
        },
        {
            name: "web page (Chromium app mode)", program: "/usr/bin/chromium",
            prepare: {
                app_path: "/usr/bin/chromium",
                launch_args: [`--app=file://${page}`, "--force-renderer-accessibility", "--no-sandbox", "--disable-gpu",
                    "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    `--user-data-dir=${profile}`],
            },
            shown: [["Heading", "Sign up"], ["TextField", "Your name"], ["Button", "Send"]],
            input: ["TextField", "Your name"], filmed: "Send",
        },
    ];
}

const elements = screenElements;
const find = findElement;

// The words tesseract reads in a take's frame at `ms` (the frame drawn at twice its size, for small
// type), each with its box in the filmed window's points.
function wordsInFrame(video, ms) {
    const still = join(home, "tmp", `frame-${Math.round(ms)}.png`);
    const grabbed = spawnSync("ffmpeg", ["-v", "error", "-y", "-ss", String(ms / 1000), "-i", video,
        "-frames:v", "1", "-vf", "scale=2*iw:-1", still], { encoding: "utf8" });
    assert.equal(grabbed.status, 0, grabbed.stderr);
    // One thread: tesseract's threads spin for long on a busy machine.
    const read = spawnSync("tesseract", [still, "-", "--psm", "11", "tsv"],
        { encoding: "utf8", env: { ...process.env, OMP_THREAD_LIMIT: "1" } });
    assert.equal(read.status, 0, read.stderr);
    return read.stdout.split("\n").slice(1).map((line) => line.split("\t")).filter((cells) => cells.length >= 12 && cells[11].trim())
        .map(([, , , , , , left, top, width, height, , text]) =>
            ({ text: text.trim(), x: left / 2, y: top / 2, width: width / 2, height: height / 2 }));
}

// When the step of the take's log with this caption started.
function stepTime(events, caption) {
    const log = JSON.parse(readFileSync(events, "utf8"));
    const step = log.steps.find((candidate) => candidate.caption === caption);
    assert.ok(step, `no step "${caption}" in ${JSON.stringify(log.steps)}`);
    return step.t_ms;
}

// What is wrong with a frame's words: a pattern no word matches, or, with `near` ([x, y], where the
// tap that opened a menu or popover was), none below that point or beside it, within its reach.
function missingFrom(words, patterns, near) {
    for (const pattern of patterns) {
        const found = words.filter((word) => pattern.test(word.text));
        if (found.length === 0) return `${pattern} is not in it`;
        if (near && !found.some((word) => Math.abs(word.x + word.width / 2 - near[0]) <= 400 &&
            word.y + word.height / 2 >= near[1] - 40 && word.y + word.height / 2 <= near[1] + 600))
            return `${pattern} is not near the tap at ${near} (${JSON.stringify(found)})`;
    }
    return undefined;
}

// Some frame of the take from the start of the step captioned `captions[0]` to the start of the one
// captioned `captions[1]` shows a word matching each pattern (see missingFrom). The film is read
// forward, a third of a second at a time, from a quarter second into the first step: the step's
// first frames may still be the ones before it, and on a busy machine the film has shown a GTK 4
// popover more than a second after its tap, and a dialog the app had listed not yet halfway to the
// agent's next step.
function assertFilmed(take, captions, patterns, near) {
    const [from, to] = captions.map((caption) => stepTime(take.files.events, caption));
    const read = [];
    for (let ms = from + 250; ms < to; ms += 333) {
        const words = wordsInFrame(take.files.video, ms);
        const missing = missingFrom(words, patterns, near);
        if (!missing) return;
        read.push(`at ${ms} ms ${missing}: ${words.map((word) => word.text).join(" ")}`);
    }
    assert.fail(`No frame from "${captions.join('" to "')}" shows ${patterns.join(", ")}:\n${read.join("\n")}`);
}

// The centre of an element line's frame.
const centre = (element) => [element.frame[0] + element.frame[2] / 2, element.frame[1] + element.frame[3] / 2];

let client;
let failed = false;
let stderr = "";
try {
    const transport = new StdioClientTransport({ command: server, args: [], env, stderr: "pipe", cwd: join(home, "work") });
    transport.stderr.on("data", (chunk) => (stderr += chunk));
    client = new Client({ name: "Clipmoor Real Apps E2E", version: "1.0.0" });
    await client.connect(transport);
    const ask = (name, args) => client.callTool({ name, arguments: args }, undefined, { timeout: 240000 });
    const call = async (name, args = {}) => {
        const answer = await ask(name, args);
        const text = answer.content?.[0]?.text ?? "";
        if (answer.isError) throw new Error(`${name} ${JSON.stringify(args)} failed: ${text}\n${stderr}`);
        return JSON.parse(text);
    };
    // The error ({code, message, ...}) of a call that fails; none when it works.
    const failure = async (name, args = {}) => {
        const answer = await ask(name, args);
        return answer.isError ? JSON.parse(answer.content?.[0]?.text ?? "{}") : undefined;
    };
    const until = async (what, test) => {
        for (let attempt = 0; attempt < 40; ++attempt) {
            const screen = await call("observe");
            if (test(screen)) return screen;
            await sleep(250);
        }
        throw new Error(`the screen never showed ${what}: ${JSON.stringify(await call("observe"))}`);
    };

    const prepare = async () => {
        const prepared = await call("prepare_macos", { bundle_id: "org.xfce.mousepad", window_size: [1280, 720] });
        assert.ok(prepared.session_id, JSON.stringify(prepared));
        return await until("the menu bar and the document",
            (screen) => find(screen, "MenuBarItem", "File") && find(screen, "TextArea"));
    };
    const first = await prepare();
    for (const title of ["Edit", "Search", "View", "Document", "Help"])
        assert.ok(find(first, "MenuBarItem", title), `MenuBarItem ${title} in ${JSON.stringify(first)}`);
    console.log("ok   prepare_macos org.xfce.mousepad at 1280x720: its menu bar and its document");

    await call("tap", { label: "File" });
    await until("the File menu's items", (screen) => find(screen, "MenuItem", "Save As..."));
    await call("press", { key: "escape" });
    await until("the File menu closed", (screen) => !find(screen, "MenuItem", "Save As..."));
    console.log("ok   tap File opens the menu and lists its items; escape closes it");

    const screen = await call("observe");
    const document = find(screen, "TextArea");
    await call("tap", { index: document.index, screen_id: screen.screen_id });
    await call("type_text", { text: "Filmed by Clipmoor" });
    await until("the typed text", (screen) => find(screen, "TextArea")?.value === "Filmed by Clipmoor");
    console.log("ok   type_text into the document reads back");

    const editTitle = find(await call("observe"), "MenuBarItem", "Edit");
    await call("start_take", { title: "Mousepad take" });
    await call("tap", { label: "Edit", caption: "Open the Edit menu" });
    await until("the Edit menu's items", (screen) => find(screen, "MenuItem", "Select All"));
    await sleep(1000);
    await call("press", { key: "escape", caption: "Close it" });
    const ended = await call("end_take");
    // GTK 3's menu is a window of its own: the film shows it open under its title.
    assertFilmed(ended, ["Open the Edit menu", "Close it"], [/^Select$/i, /^Paste$/i], centre(editTitle));
    const probe = spawnSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", ended.files.video], { encoding: "utf8" });
    assert.equal(probe.status, 0, probe.stderr);
    const video = JSON.parse(probe.stdout).streams.find((stream) => stream.codec_type === "video");
    assert.equal(video?.codec_name, "h264");
    assert.equal(`${video.width}x${video.height}`, "1280x720");
    console.log(`ok   a take: raw.mov ${video.width}x${video.height} H.264`);

    const rendered = await call("render", { take_id: ended.take_id, presets: ["x_16x9"] });
    assert.equal(rendered.ok, true, JSON.stringify(rendered));
    console.log("ok   render of the take");

    // The first copy holds unsaved text: a fresh prepare ends it for sure (its "Save changes?" never
    // becomes the window) and films the new copy's main window at the asked size.
    const again = await prepare();
    assert.equal(find(again, "TextArea")?.value, undefined, JSON.stringify(again));
    assert.equal(again.alert, undefined, JSON.stringify(again));
    await call("start_take", { title: "Second copy" });
    await call("tap", { label: "Help", caption: "Open Help" });
    const second = await call("end_take");
    const secondProbe = spawnSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", second.files.video], { encoding: "utf8" });
    const secondVideo = JSON.parse(secondProbe.stdout).streams.find((stream) => stream.codec_type === "video");
    assert.equal(`${secondVideo.width}x${secondVideo.height}`, "1280x720");
    console.log("ok   a second prepare ends the first copy and films the new main window at 1280x720");

    // Save As from the File menu, filmed at 1280 x 720: the dialog GTK runs for the menu item never cuts
    // the agent off, and its file chooser (taller than the window as GTK sizes it) is listed whole,
    // within the filmed window, and is in the film.
    const saved = join(home, "work", "two-lines.txt");
    await call("press", { key: "escape" });
    const typing = await until("the Help menu closed", (screen) => !find(screen, "MenuItem"));
    await call("tap", { index: find(typing, "TextArea").index, screen_id: typing.screen_id });
    await call("type_text", { text: "First line\nSecond line" });
    await until("the two lines", (screen) => find(screen, "TextArea")?.value === "First line Second line");
    await call("start_take", { title: "Save As" });
    await call("tap", { label: "File", caption: "Open the File menu" });
    await until("the File menu's Save As...", (screen) => find(screen, "MenuItem", "Save As..."));
    await call("tap", { label: "Save As...", caption: "Save the document" });
    // The name field is the dialog's one text field (its "Name:" is a text beside it).
    const nameField = (screen) => find(screen, "TextField");
    const saveButton = (screen) => elements(screen).find((element) => element.role === "Button" && element.label === "Save");
    const dialog = await until("the Save As dialog with its name field and its Save button",
        (screen) => /^Save As/.test(screen.alert ?? "") && nameField(screen) && saveButton(screen));
    // GTK will not make its file chooser quite as short as the window: the note says so.
    assert.match(dialog.alert, /^Save As(; the dialog \(\d+\u00d7\d+\) is larger than the filmed window \(1280\u00d7720\), so part of it is not filmed: window_size \[\d+, \d+\] would hold it)? \(only its elements are listed\)$/);
    for (const element of [nameField(dialog), saveButton(dialog), find(dialog, "Button", "Cancel")]) {
        const [x, y, width, height] = element.frame;
        assert.ok(x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 720, `${element.line} within the filmed window`);
    }
    await call("tap", { index: nameField(dialog).index, screen_id: dialog.screen_id, caption: "Name the file" });
    await call("press", { key: "ctrl+a", caption: "Select the name" });
    await call("type_text", { text: saved, caption: "Type where it goes" });
    await until("the path in the name field", (screen) => nameField(screen)?.value === saved);
    const named = await call("observe");
    await call("tap", { index: saveButton(named).index, screen_id: named.screen_id, caption: "Save it" });
    const back = await until("the main window titled with the file's name",
        (screen) => screen.alert === undefined && (screen.title ?? "").includes("two-lines.txt") && find(screen, "TextArea"));
    assert.ok(find(back, "MenuItem", "Save As...") === undefined, JSON.stringify(back));
    assert.match(readFileSync(saved, "utf8"), /^First line\r?\nSecond line\r?\n?$/);
    const savedTake = await call("end_take");
    // The film shows the dialog while the agent works in it: its buttons read back from the frames, after
    // the agent taps into it and again after it types (up to the Save tap, not its own frames, which may
    // already show the dialog going).
    for (const from of ["Name the file", "Type where it goes"])
        assertFilmed(savedTake, [from, "Save it"], [/\bcancel\b/i, /\bsave\b/i]);
    console.log("ok   Save As from the File menu at 1280x720: the dialog listed whole within the window, typed into, " +
        "saved (the file holds both lines), in the film");

    // The other families as Debian ships them, each skipped when it is not installed: prepared, read, opened
    // by a menu where it has one, typed into, filmed in a take and rendered.
    const page = join(home, "work", "form.html");
    writeFileSync(page, formPage);
    for (const family of families(page, join(home, "chromium-profile"))) {
        if (!existsSync(family.program)) {
            console.log(`skip ${family.name}: ${family.program} is not installed (scripts/setup.sh installs it)`);
            continue;
        }
        const size = family.dialog ? {} : { window_size: [1280, 720] };
        const prepared = await call("prepare_macos", { ...family.prepare, ...size });
        assert.ok(prepared.session_id, JSON.stringify(prepared));
        await until(`${family.name}: ${JSON.stringify(family.shown)}`,
            (screen) => family.shown.every(([role, label]) => find(screen, role, label)));
        if (family.menu) {
            const [title, item] = family.menu;
            await call("tap", { label: title });
            await until(`${family.name}: the ${title} menu's ${item}`, (screen) => find(screen, "MenuItem", item));
            await call("press", { key: "escape" });
            await until(`${family.name}: the ${title} menu closed`, (screen) => !find(screen, "MenuItem", item));
        }
        if (family.opens) {
            // A menu item that opens a modal dialog: Qt answers the accessibility request that would
            // press it only once the dialog closes, so the item is clicked, and the dialog is read at once.
            const [title, item, dialog, close] = family.opens;
            await call("tap", { label: title });
            await until(`${family.name}: the ${title} menu's ${item}`, (screen) => find(screen, "MenuItem", item));
            const tapped = await call("tap", { label: item });
            assert.equal(tapped.method, "click", JSON.stringify(tapped));
            const shown = await until(`${family.name}: the ${dialog} dialog`,
                (screen) => screen.alert === `${dialog} (only its elements are listed)` && find(screen, "Button", close));
            for (const element of elements(shown)) {
                const [x, y, width, height] = element.frame;
                assert.ok(x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 720, `${element.line} within the filmed window`);
            }
            await call("tap", { label: close, role: "Button" });
            await until(`${family.name}: the ${dialog} dialog closed`, (screen) => screen.alert === undefined);
        }
        if (family.reveal) await call("tap", { label: family.reveal });
        if (family.input) {
            const [role, label] = family.input;
            const typed = family.typed ?? "Filmed by Clipmoor";
            const shown = await until(`${family.name}: its ${role}`, (screen) => find(screen, role, label));
            if (family.byRole) {
                // A tap on a field, and typing aimed at it, only focus it: its own action (GTK's
                // "activate", Return in the field) would answer the dialog.
                await call("tap", { role });
                await call("type_text", { text: typed, target: { role } });
            } else {
                await call("tap", { index: find(shown, role, label).index, screen_id: shown.screen_id });
                await call("type_text", { text: typed });
            }
            await until(`${family.name}: the typed text`, (screen) => find(screen, role, label)?.value?.includes(typed));
        }

        if (family.filmed) {
            const [menuTitle, menuRole, menuWord] = family.filmedMenu ?? [];
            const opener = menuTitle && find(await call("observe"), menuRole, menuTitle);
            await call("start_take", { title: `${family.name} take` });
            if (opener) {
                await call("tap", { label: menuTitle, role: menuRole, caption: "Open the menu" });
                // Open for a second once listed: a busy machine has drawn a GTK 4 popover a second late.
                await until(`${family.name}: its menu's ${menuWord}`, (screen) =>
                    elements(screen).some((element) => element.role === "MenuItem" && menuWord.test(element.label)));
                await sleep(1000);
                await call("press", { key: "escape", caption: "Close it" });
            }
            await call("tap", { label: family.filmed, caption: "A look around" });
            const ended = await call("end_take");
            // The menu (or popover) is a window of its own: the film shows it open where it was tapped.
            if (opener) assertFilmed(ended, ["Open the menu", "Close it"], [menuWord], centre(opener));
            const probed = spawnSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", ended.files.video], { encoding: "utf8" });
            assert.equal(probed.status, 0, probed.stderr);
            const filmed = JSON.parse(probed.stdout).streams.find((stream) => stream.codec_type === "video");
            assert.equal(`${filmed?.codec_name} ${filmed?.width}x${filmed?.height}`, "h264 1280x720");
            const made = await call("render", { take_id: ended.take_id, presets: ["x_16x9"] });
            assert.equal(made.ok, true, JSON.stringify(made));
        }

        if (family.saves) {
            // Save As from the main menu, filmed at 1280 x 720: the dialog (a window of its own, which GTK 4
            // tells neither the window manager nor its accessibility is a modal dialog, with positions of
            // its own window) is listed within the filmed window, typed into, answered and in the film.
            const saved = join(home, "work", family.saves);
            const typed = "A line to save";
            const page = await until(`${family.name}: its document`, (screen) => find(screen, "TextArea"));
            await call("tap", { index: find(page, "TextArea").index, screen_id: page.screen_id });
            await call("type_text", { text: typed });
            await call("start_take", { title: `${family.name} Save As` });
            // Its main menu is a popover, a popup window of its own that GTK 4 places from the button.
            await call("tap", { label: "Menu", role: "Button", caption: "Open the main menu" });
            const menu = await until(`${family.name}: the main menu's Save As…`, (screen) => find(screen, "MenuItem", "Save As\u2026"));
            const item = find(menu, "MenuItem", "Save As\u2026");
            const [left, top, width, height] = item.frame;
            assert.ok(left >= 0 && top >= 0 && left + width <= 1280 && top + height <= 720, `${item.line} within the filmed window`);
            await call("tap", { index: item.index, screen_id: menu.screen_id, caption: "Open Save As" });
            const nameField = (screen) => find(screen, "TextField", "Name:");
            const dialog = await until(`${family.name}: the Save As dialog with its name field and its Save button`,
                (screen) => screen.alert === "Save As (only its elements are listed)" && nameField(screen) &&
                    find(screen, "Button", "Save"));
            assert.ok(!find(dialog, "TextArea"), `the document under the dialog is not listed: ${JSON.stringify(dialog)}`);
            for (const element of [nameField(dialog), find(dialog, "Button", "Save"), find(dialog, "Button", "Cancel")]) {
                const [x, y, width, height] = element.frame;
                assert.ok(x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 720, `${element.line} within the filmed window`);
            }
            await call("tap", { index: nameField(dialog).index, screen_id: dialog.screen_id, caption: "Name the file" });
            await call("press", { key: "ctrl+a", caption: "Select the name" });
            await call("type_text", { text: saved, caption: "Type where it goes" });
            await until(`${family.name}: the path in the name field`, (screen) => nameField(screen)?.value === saved);
            const named = await call("observe");
            await call("tap", { index: find(named, "Button", "Save").index, screen_id: named.screen_id, caption: "Save it" });
            await until(`${family.name}: the main window titled with the file's name`,
                (screen) => screen.alert === undefined && (screen.title ?? "").includes(family.saves) && find(screen, "TextArea"));
            const take = await call("end_take");
            // The app writes the file after its title names it.
            const holds = () => existsSync(saved) && /^A line to save\r?\n?$/.test(readFileSync(saved, "utf8"));
            for (let waited = 0; waited < 10000 && !holds(); waited += 100) await sleep(100);
            assert.match(existsSync(saved) ? readFileSync(saved, "utf8") : "(no file)", /^A line to save\r?\n?$/);
            for (const from of ["Name the file", "Type where it goes"])
                assertFilmed(take, [from, "Save it"], [/\bcancel\b/i, /\bsave\b/i]);
        }

        if (family.answer) {
            // The answer ends the app. The tap may already find it gone; observe then says plainly that
            // it is no longer running (not that its window was closed or minimised).
            const gone = /^zenity is no longer running \(its process has ended\)\. Relaunch it with launch_app\.$/i;
            const tapped = await failure("tap", { label: family.answer });
            assert.ok(tapped === undefined || tapped.code === "mac_no_window", JSON.stringify(tapped));
            let observed;
            for (let attempt = 0; attempt < 40 && !gone.test(observed?.message ?? ""); ++attempt) {
                if (attempt > 0) await sleep(250);
                observed = await failure("observe");
            }
            assert.equal(observed?.code, "mac_no_window", JSON.stringify(observed));
            assert.match(observed.message, gone);
        }
        console.log(`ok   ${family.name}: prepared, read${family.opens ? `, ${family.opens[2]} opened and closed` : ""}` +
            `${family.input ? ", typed into" : ""}` +
            `${family.filmed ? ", filmed and rendered" : ""}${family.filmedMenu ? " (its menu in the film)" : ""}` +
            `${family.saves ? ", saved through its Save As dialog" : ""}${family.answer ? `, answered ${family.answer} and ended` : ""}`);
    }

    await client.close();
    client = undefined;
    for (const pid of appProcesses(app, home)) await stop(pid);
} catch (error) {
    failed = true;
    console.log(`FAIL filming mousepad through clipmoor-mcp\n${error.stack ?? error}\n${stderr}`);
} finally {
    if (client) await client.close().catch(() => {});
    for (const pid of appProcesses(app, home)) await stop(pid).catch(() => process.kill(pid, "SIGKILL"));
    rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
