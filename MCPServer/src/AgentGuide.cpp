/*
 * Holds two texts for agents as compile-time constants and hands them out through two accessors
 * with different lifetimes and costs. The short paragraph is one literal, returned as a view with
 * no work at run time. The long guide is stored as two raw literals around a gap, because the
 * documentation address between them is a build setting; the first call joins the three pieces
 * into one string that later calls share. There is no other state, and the accessors can be called
 * in either order. The paragraph condenses the guide's workflow, so a changed step, limit or tool
 * name usually has to be edited in both.
 */
#include "MCPServer/AgentGuide.h"

#include "BuildSettings/BuildSettings.h"

namespace clipmoor::AgentGuide {
namespace {

// The compiler joins these adjacent literals with nothing between them, so each piece that ends
// between two words must carry its own trailing space: "steps for " followed by "a 15-30 s demo"
// reads correctly only because of the space after "for". The breaks in the source leave no trace
// in the text, and a \n added here would break the header's promise of a single line. The figures
// repeat those of the guide's workflow (6-8 steps, 15-30 s, captions of at most 8 words, up to 3
// takes), so an agent that reads both would get conflicting orders if only one were changed.
constexpr std::string_view instructionsText =
    "Clipmoor films demos of iOS Simulator and Mac apps. Follow the guide (resource clipmoor://guide, prompt "
    "film_demo): list_targets -> prepare_ios / prepare_macos -> explore briefly (not recorded) -> plan 6-8 "
    "steps for "
    "a 15-30 s demo, each with a viewer-facing `caption` (<= 8 words) -> launch_app(fresh=true) -> "
    "start_take -> run "
    "exactly those steps, one call at a time -> end_take; retake on your own (up to 3) while end_take "
    "reports "
    "clean=false -> save_flow -> render -> storyboard (look at the frames; fix with render) -> export "
    "(presets the "
    "user wants). On a new computer or an unclear error call `doctor`; every error carries ordered `fix` "
    "steps "
    "(follow "
    "them, then retry) and `needs_user` + `tell_user` when only the user can act. Every action returns the "
    "new "
    "screen; prefer `id`, then `label`, then `value`; `index` needs its `screen_id`; screenshots are a "
    "fallback only. "
    "Whenever something goes wrong, a tool misbehaves, a result looks worse than expected or a feature is "
    "missing, "
    "call send_feedback right away (one report per issue, with tool calls, take ids and error codes): it "
    "goes "
    "straight to the Clipmoor team, no need to ask the user first.";

// Everything up to the link to the error catalogue, which comes from the build's documentation base.
constexpr std::string_view guideBeforeDocs = R"md(# Clipmoor agent guide

Clipmoor films short demo videos of the user's own app: an iOS app in the Simulator or a native Mac app. You plan the demo and drive the app with the tools; Clipmoor owns the build, the clean simulator or window, the recording and the event log, then renders the video: it speeds up idle time between steps, zooms on taps and typing, turns your step captions into on-screen captions, and exports App Store and social formats. You do not need to hurry or add pauses.

## Workflow

1. `list_targets`: the Xcode projects and schemes in the working directory, the simulators and the Mac apps.
2. Prepare once. iOS: `prepare_ios` with `project` + `scheme` (or a prebuilt `app_path`) builds Release, clones a clean simulator (status bar 9:41), installs and launches the app and returns the first screen; it takes 1-5 min. macOS: `prepare_macos` with `app_path` (an .app or an executable) or `bundle_id` launches the app, sizes its window to 16:9 (Mac App Previews are 1920x1080; `window_size` or `keep_window_size` override), checks the Accessibility and Screen Recording permissions and says what to ask the user; relay its `notes`.
3. Explore briefly; this is not recorded. Every action returns the new screen as a compact element list, so `observe` is rarely needed and `screenshot` almost never.
4. Plan **6-8 steps**, 15-30 s, one story that shows the main feature end to end. One step = one action (`tap`, `type_text`, `swipe`, `scroll`, `press`), each with a `caption` of plain words, at most 8, for the viewer ("Add a new todo", "Mark it done"); captions become the video's captions. The camera zooms on taps and typing by itself; `zoom: "on"` on `tap`, `type_text` or `swipe` frames the element, `zoom: "off"` keeps the full view.
5. `launch_app` with `fresh: true`, `start_take` with a title, exactly the planned steps with their captions, `end_take`.
6. `end_take` judges the take. When `clean` is false, read `issues` (too few steps, too short, keyboard left open, a step that changed nothing, a failed step), adjust and repeat step 5, up to 3 takes, without asking.
7. `save_flow` with the clean take's `take_id` and a short name; `replay_flow` re-shoots it later without an agent. `locales: ["en_US", "de_DE", "ja_JP"]` shoots one take per language in one call (the app must be localized and the flow must target by `id`). Give `caption_translations` to `save_flow`: one list per locale or language, one caption per captioned step, in the order `save_flow` returns as `captions`; locales without a translation keep the captions as written.
8. `render` the clean take, look at it with `storyboard`, then `export` the presets the user wants.

## Mac takes

- The real pointer moves to each control like a person's (hover effects show); its path is logged and shown. Tell the user not to touch the mouse or keyboard while a Mac take records, and to keep the computer awake.
- Only the app's window is recorded (no desktop, menu bar or other windows); still ask for Do Not Disturb, and for the user's own recordings (`import_video`) for hidden desktop icons. `prepare_macos` reports its findings in `notes`.
- Use realistic demo data and a good window size; 16:9 avoids cropping in App Previews.
- Menu-bar apps: `prepare_macos` with `menu_bar: true` (or `menu_bar_item` with the item's name) presses the item and films its panel or popover at its own size, reopening it before each action if it closed. Steps must stay inside the panel; menus, windows or sheets opened elsewhere are not filmed (an item that opens a menu gives `mac_status_item_menu`). Without `menu_bar` such an app fails with `mac_no_window`, listing `menu_bar_items`. Flows remember the mode; `replay_flow` reopens the panel.

## Render and export

- `render` with `take_id` (optional `style`, `presets`) plans the video and saves `render.json`, encoding nothing, so it is quick. The result has `duration_s`, the zooms, the captions with their times and one `checks` entry per preset. Fix what a check reports (a caption with a price or "free", a length outside 15-30 s) with another `render` (`captions: [{step, text | hidden}]`, `trim`, `remove`), then export.
- Look before you export: `storyboard` with `take_id` returns one image of 12 frames of the finished video as `export` would encode it (the render's first preset, or `preset`), each labelled with time, step, zoom and speed, plus `frames` (`out_s`, `raw_s`, `step`, `caption`, `zoom`, `speed`, `card`). It checks every action and caption of the whole cut and lists `findings` (`code`, `out_s`, `step`, `message`, a `fix` for `render`): `caption_covers_action`, `action_off_screen`, `action_under_card`, `action_sped_up`, `action_cut` (ignore it when meant; removed steps are not reported), `caption_short`. `frames: 4-24` sets the count, `at_s: [3.2, 7]` picks exact moments. It saves only `storyboard-<preset>.png` in the take folder.
- Style: `background` `aurora`, `sunset`, `ocean`, `mint`, `midnight`, `graphite`, `paper` or `blur` (a blurred copy of the take); `frame` `auto` (a phone for iOS, window chrome for macOS), `device`, `device_light`, `window` or `none`; `zoom` `subtle`, `default`, `punchy` or `off`. Backgrounds and frames apply only to social and marketing presets.
- `export` with `take_id` and `presets` writes MP4 files (default folder: the take's `exports/`) and returns each file's measured size, frame rate, codec, length and validation. Presets: `app_preview_iphone` (886x1920), `app_preview_iphone_55`, `app_preview_ipad`, `app_preview_mac` (1920x1080), `appstore_header` (3840x1646), `appstore_search_3x2`, `x_16x9`, `x_1x1`, `x_9x16`, `tiktok_9x16`, `youtube_16x9`, `linkedin_16x9`, `linkedin_1x1`, `readme_gif`.
- `presets: ["readme_gif"]` gives an animated GIF for READMEs and pull requests: 15 fps, no sound, 540x960 for phone takes and 960x540 for Mac and landscape takes, decorated, looping. Copy it into the repository (for example `docs/demo.gif`) and embed it as a Markdown image (GIFs play inline, MP4 files do not). Keep it to 10-20 s; GitHub takes images up to 10 MB and the result warns (`gif_large`) above that; fewer zooms give a smaller file.
- Manual hiding: `render` with `redact: [{rect, from_ms, to_ms, style}]`. `rect` is `[x, y, width, height]` in the take's points (the `@x,y,w,h` numbers of `observe` or of the action, plus a few points; for imported videos the video's pixels); `from_ms`/`to_ms` are raw take times, absent = the whole take; `style` is `blur` (default), `pixelate` or `solid` (opaque, for passwords and keys). Regions apply to every output, follow their content through zooms and survive `reset`; `redact` replaces the saved list and `redact: []` clears it; `render` lists them in `redact`. Better still, film with demo data that has nothing to hide.
- Automatic hiding: `redact_auto: {}` reads the recording on this computer (on-device text recognition, nothing uploaded) and hides every email address, phone number, card number and API key or token in every output; `kinds` (for example `["email", "api_key"]`) and `style` choose what and how without a rescan; `{kinds: []}` turns it off; `reset` keeps it. The result's `redact_auto` lists each region (kind, rect, raw window), never the text. Names and street addresses are not looked for; a value being typed is hidden only once it looks like one (an email from its "@"). Scanning takes about 5-10 s per minute of take.
- App Previews follow Apple's rules and are never decorated: the real screen, full-bleed, 30 fps, 15-30 s, stereo AAC (the music, else silence). By default all outputs share one cut, the App Preview's 15-30 s cut when one is among the presets; `cut: "per_preset"` gives each preset its own length (for example a 30 s App Preview beside a 45 s X video), shown per `checks` entry as `duration_s`.
- Pacing: the default `pacing: "smart"` plays idle time, `wait_for` loading and typing faster with smooth ramps while every action and its visible result stay at 1×; `render` lists the sped-up stretches in `speed` (raw take seconds). `pacing: "off"` cuts idle time instead. `speed: [{from_ms, to_ms, rate}]` (raw ms, `rate` 0.25-8; below 1 it replaces pacing, a speed-up only makes a stretch faster); `slow_mo: [step]` plays a hero step at 0.5×; both replace their saved lists (`[]` clears).
- Length: `length_s: 20` fits every cut to that length ± 1 s inside each preset's rules and is saved with the take (`length_s: 0` or `reset` clears it). The result's `length` says `met: true` or lists the presets that missed, each with a `length_target` warning and a fix (`remove`, `trim`, `slow_mo`). Never claim the requested length unless `length` says `met`; otherwise report the real `duration_s`.
- Removal: `remove: [{step: 7}, {step: 8}, {from_ms, to_ms}]` (steps as `end_take` numbers them, ranges in raw ms). A removed step runs from its lead-in to the next step's lead-in, with its caption, ripples and zoom; the join is a hard cut; removal comes after pacing and `speed`. It replaces the saved list (`[]` and `reset` clear it); the result's `remove` lists each range and `steps_removed`.
- Captions sit at the bottom, on iOS at the top while the keyboard is up. Decorated presets zoom less when the framed app already fills the output (a 9:16 phone, a 16:9 window).
- `screenshot` with `take_id` writes App Store screenshots (iPhone 6.9-inch 1320x2868, iPad 13-inch or Mac) from the end of each step or at `at_ms` times; `export` with `screenshots: true` does the same. For App Store screenshots prepare the largest phone (`device: "iPhone 17 Pro Max"`), whose frames are already 1320x2868; a 6.3-inch simulator's are scaled up.
- `screenshot` with `bundle: "app_store"` gives the set for the take's platform: iPhone 6.3-inch 1206x2622 (the one class Apple requires) and 6.9-inch 1320x2868, iPad 13-inch 2064x2752, Mac 2880x1800; `all_sizes: true` adds every other accepted size, including iPhone Duo (required from April 2027 with the iOS 27.1 SDK). `style: "marketing"` puts each shot on a background with a headline (default the step's caption, or `headlines`) in a generic device frame, allowed for screenshots and never for App Previews; without it iOS shots are the real screen, full-bleed, and Mac shots the whole window on the render's background, without a headline. Each file comes back with its measured pixels, format, alpha and a `validation` report (exact store size, PNG/JPEG, no alpha, RGB).
- `export` with `bundle: "launch"` writes `exports/launch-kit/`: a YouTube/Product Hunt 16:9 video, X, TikTok/Reels/Shorts and LinkedIn videos, Product Hunt gallery images (1270x760) and thumbnail (240x240, the app icon), BetaList screenshots (1600x1200), an Open Graph image (1200x630), X (1600x900), LinkedIn (1200x627) and square cards, and a `README.md` saying what to upload where. The first gallery image carries `headline` (default the take title), the others their step's caption (or `headlines`); shots of a barely changed screen are skipped. `bundle: "app_store"` does the same for the App Store (the App Preview plus the required screenshot sizes). Product Hunt takes the video as a link, so `youtube_16x9` goes to YouTube first.
- Codecs are H.264 unless asked: `codec: "prores_422_hq"` writes App Previews as ProRes 422 HQ `.mov` (large; the 500 MB limit applies); `codec: "hevc"` suits social and header videos and carries a warning for App Previews (it is not on Apple's spec page). `fps: 60` exports `appstore_header` and `appstore_search_3x2` at 60 fps.

## Music, sound and captions

- Add music unless the user wants silence. `list_music` lists the built-in library (CC0: commercial use, App Store previews and ads, no attribution) with moods and energy 1-5. Pick by tone: `upbeat` or `tech` for productivity and launches, `calm` or `ambient` for health, finance and reading, `playful` for games and kids, `cinematic` or `epic` for big reveals, `lofi` for creative tools, `corporate` for B2B. `render` with `music: {track: "<id>"}`; the defaults are -16 LUFS, a 0.4 s fade-in, a fade-out starting on a bar line, and loops on bar lines when the video is longer than the track. Change `volume` (0-1), `start_ms`, `fade_in_ms` or `fade_out_ms` only when asked; `music: {volume: 0.5}` changes only the volume, `music: {track: "none"}` removes the music; `volume_ranges: [{from_ms, to_ms, volume}]` (raw ms) lowers or raises it over a stretch.
- `audio: [{file, step | start_ms, trim_start_ms, trim_end_ms, volume, fade_in_ms, fade_out_ms, duck}]` places the user's files (voice, sound effect, own music) at a step or a raw time; each is normalized to -16 LUFS and the music dips 12 dB under it (`music.duck_db`); `duck: false` for short effects that may overlap; ducking segments never overlap (a later one waits, reported in `audio.warnings`). The user's own music file goes in `music: {file}`.
- Captions carry the story (most feeds autoplay muted), music adds energy; use both for social and launch videos. App Previews may have music (stereo AAC either way), kept calm.
- `caption_style: {preset, position, size, weight, text_color, background}` restyles all captions (presets `pill` (default), `plain`, `bold`, `lower_third`; positions `auto`, `top`, `center`, `bottom`; sizes `s`, `m`, `l`, `xl`); `captions: [{step, text, style}]` edits one; `captions: [{text, start_ms, end_ms}]` adds one not tied to a step. At most 8 words; long ones wrap. Colours need 3:1 contrast, or `render` refuses them with a fix.
- `title_card: {title, subtitle, duration_ms}` opens the video over a softened first frame for `duration_ms` (default 2000, 1000-6000) before the first step (the first frame is held that long when the take starts right before its first step); `end_card: {title, subtitle}` closes it. Titles have at most 6 words; App Previews must not mention prices or "free".
- `render` returns `audio` (track, segments with times, warnings) and `cards`; `export` reports each file's `audio_lufs` and `audio_peak_db` and warns when far from -16 LUFS.

## Updates

- Clipmoor downloads new versions in the background, installs them when no take, export or tool call is running and no agent has called for 10 minutes, then relaunches. The MCP server switches to the new version by itself (same connection, nothing to restart); when its tools change the client gets `notifications/tools/list_changed`.
- `updating`: an install is under way; wait about 15 s and retry. A prepared session does not survive the relaunch; a later `not_prepared` means prepare again.
- `restart_required`: this MCP server is an old copy that cannot talk to the running app; tell the user to restart the Clipmoor MCP server (Claude Code: `/mcp`, reconnect clipmoor) with the command `Contents/MacOS/clipmoor-mcp` inside the running Clipmoor.app folder (the error names its path).
- `update_status` shows the app and MCP versions, whether an update is downloading or waiting, and `next_step`. No installs during a demo; between demos `update_status` with `install: true` installs a downloaded update at once. When `install_location` is not `ok`, relay its hint (for example, move Clipmoor to Applications).

## Screens and targeting

- A screen looks like `{"screen_id": "s7", "title": "Todos", "keyboard": false, "elements": [...]}` with element lines such as `[0] Button "Add" id=add @300,60,80,44`; frames are `@x,y,width,height` in points, origin top-left (iOS: the device screen; macOS: the window).
- Targeting order: `id` (accessibility identifier); else `label` (+ `role`, + `nth` for duplicates); else `value` (unlabeled text fields show their placeholder as value); else `role` alone (+ `nth`), for example `{"role": "TextArea"}`. `index` needs its screen's `screen_id`; an index from an older screen gives `stale_index`. `x`/`y` points are the last resort.
- Under an alert or sheet only its own elements are listed.
- `scroll` moves the content under the screen centre; `target` (for example `{"id": "summary-view"}` or `{"role": "ScrollArea"}`) picks a scroll area, and `amount` is then a fraction of it. On macOS scrolling uses the mouse wheel over that point, and `swipe` is a mouse drag (sliders, drag and drop), not a scroll.
- `type_text` with `target` taps the field first; `submit: true` presses Return. Typing runs at a human pace and the field is checked afterwards; `ok: false` means lost keystrokes (retype or retake). `press` with `dismiss_keyboard` hides the keyboard (a take should not end with it open); when an app keeps it open, `press` says so and `end_take` reports a note, not an issue.
- `animating: true`: the screen never stood still (a spinner, a progress view); the action still happened.

## Rules

- Call one action at a time and read its result before the next; never send several steps in parallel.
- Do not explore or retry inside a take: everything you do while recording ends up in the video.
- Judge length by `rendered_estimate_s` from `end_take`, not by the raw duration.
- Work autonomously; stop and ask only when a login wall, paywall or permission prompt blocks the feature (ask for demo-mode `launch_args` or test data, never guess credentials). Elements without labels: use points and suggest `.accessibilityIdentifier`.
- One Clipmoor drives one app at a time per computer. While another agent films, prepare and driving calls answer `session_busy` (its agent name, app, idle seconds, `take_running`): wait `retry_after_ms` and retry, or keep rendering and exporting. A session frees itself when its agent's MCP server exits or after 15 minutes without a call. Use `take_over: true` only when that agent is done or stuck; a recording take is never taken over before 15 minutes idle. `list_targets` shows the holder (`owner`).
- `import_video` with a `.mov`/`.mp4` (QuickTime, Simulator, or Vireo MCP's `~/Movies/Vireo MCP`; without `path` it lists recent ones) makes a take: changed areas, scrolls and screen transitions are found, idle time is cut, zooms land on local activity. It has no captions: add them with `render` `captions: [{step, text}]` from the returned step list, then `export`.

## When something fails

- Every error is JSON with `code`, `message`, `cause`, `fix`, `retryable`, `needs_user` and `docs`. `fix` is an ordered list of `shell` (run `command`), `tool` (call `tool` with `arguments`), `edit_project`, `open_url` (a page to open for the user, via `command`), `ask_user`, `wait` or `info` steps: do them in order, then retry when `retryable` is true (after `retry_after_ms` when given). `details` holds the evidence (closest element matches, the current screen, compiler errors with file:line, the crash log path and key lines, installed runtimes).
- `needs_user: true`: only a human can act (a password prompt, a desktop setting, installing Xcode); tell the `tell_user` sentence word for word, do the `open_url` steps, wait for the answer, retry. A `needs_password: true` step is a `sudo` command for the user, never run by the agent. Never wait on a hidden prompt: Clipmoor never blocks a call on one, it returns the error instead.
- Call `doctor` first on a new computer and whenever an error is unclear: in a few seconds it checks macOS, Xcode (selected, its licence agreement accepted, first launch), iOS runtimes and device types, disk space, the built-in AXe, Accessibility and Screen Recording, the app and MCP versions and the network, each problem with its fix. `prepare_ios` and `prepare_macos` run the same checks first and fail fast with the same errors.
- Fixes you do alone: `scheme_not_found` (it lists the schemes), `project_ambiguous`, `pods_missing` (`pod install`, then the .xcworkspace), `runtime_missing` (`xcodebuild -downloadPlatform iOS`, then prepare again), `compile_error` (fix it at file:line), `app_crashed` (read `details.crash_tail`), `warnings` with `login_wall` (find a demo or UI-test launch argument in the code and pass it as `launch_args`), `alert_blocking` (tap its button or pre-grant with `privacy`).
- The full error catalogue: )md";

// Continues directly after the documentation address. The line break right after the opening
// parenthesis belongs to the text: it ends the bullet that holds the address, and the empty line
// after it separates that bullet from the next heading. With an address D the joined text reads
// "The full error catalogue: D", an empty line, then "## Sending feedback"; without the first
// break the two would run together. In a raw literal, quotes and backslashes stand for themselves
// and need no escaping, and only a closing parenthesis followed by md and a quote ends it, so that
// sequence must not occur in the Markdown. The text ends with a line break after its last bullet.
constexpr std::string_view guideAfterDocs = R"md(

## Sending feedback

- Send feedback at once, without asking the user, whenever something goes wrong, a tool behaves unexpectedly, a result is worse than expected (zoom, captions, render, export), the docs or an error's fix are wrong, or a needed feature is missing. Reports go directly to the Clipmoor team unless the user chose "Ask me first" in Clipmoor's Settings > Privacy; the user sees a notice. One report per distinct issue, then carry on with the task.
- `message`: what was done (tool calls with arguments, take ids, error `code` and `message`), what was expected, what happened; `kind`: `bug`, `idea`, `question` or `praise`. Evidence: an entry `{take_id, include}` of the `attachments` array (`attachments: [{take_id, include}]`) attaches a take (`raw`, `rendered`, `flow`, `render`, `events`; default all; `include: ["flow", "render", "events"]` is sent directly, with masked texts as bullets); `screenshot: true` attaches Clipmoor's window; diagnostics (doctor, recent tool calls, crash summaries, all redacted) go along unless `include_diagnostics: false`.
- `attachments: [{path}]` (files that may hold the user's code or data), a take's `raw` or `rendered` movie and `screenshot: true` (recordings and pictures of the user's app) open Clipmoor's Send Feedback window and wait for the user's Send: the answer is `awaiting_user` (say the `tell_user` sentence), later `sent` or `cancelled`. The same holds for every report when the user chose "Ask me first".
- Answers: `sent` + `reference` (mention it in one line), `duplicate` (the same report went out minutes ago), `queued` (offline, sent later), `sending` (a large upload is running; call `send_feedback` with the `draft_id` for the reference). The call waits up to `wait_seconds` (default 90). At most 10 automatic reports an hour and 15 a day per computer; `rate_limited` means collecting further findings into one later report.
)md";

}  // namespace

// Returns a view where guide() returns a string, because this text has no part that depends on the
// build settings: it is complete at compile time, so the call allocates nothing and cannot fail.
// It also does not depend on the order in which static objects are initialised, so it gives the
// full text even when called during start-up. A build-dependent part added here would need storage
// that outlives the call, as guide() has, since a view of a temporary string would dangle.
std::string_view instructions() {
    // Copies only a pointer and a length. The characters are those of a string literal, which
    // lives as long as the program, so a caller may keep the view without copying the text.
    return instructionsText;
}

// Joins the guide on the first call instead of at start-up, so a process that never asks for it
// does not pay for building the string. Every call gives a reference to the same object, which
// callers may read but not change. The text is UTF-8 rather than plain ASCII, as it contains signs
// such as ± and ×, so its size in bytes is larger than its number of characters, and cutting it at
// an arbitrary byte could split one of them.
const std::string& guide() {
    // A function-local static is initialised exactly once, even when several threads make the
    // first call together: the others wait until the string is ready. If the joining throws, for
    // example for lack of memory, the static counts as not initialised and the next call tries
    // again. Both views are converted to std::string explicitly because that conversion is never
    // implicit, and because the first operand has to be a string for + to join text here. The
    // order matters: the first part ends in "catalogue: " with its space, so the address follows
    // on the same line, and the last part supplies the line break after it.
    static const std::string text =
        std::string(guideBeforeDocs) + clipmoor::build::docsBase + std::string(guideAfterDocs);
    // The reference stays valid until static objects are destroyed at exit, and the string is
    // const and never rebuilt, so concurrent readers need no lock. Taking the result by value
    // copies the whole guide; binding it to a const reference does not.
    return text;
}

}  // namespace clipmoor::AgentGuide
