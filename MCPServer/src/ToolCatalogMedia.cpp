// Planning, looking at and exporting the finished video, the music library and imported recordings.
#include <string>
#include <utility>
#include <vector>

#include "ToolCatalogParts.h"

namespace clipmoor::ToolCatalog::parts {
namespace {

// Used by both `redact` and `redact_auto`, so a style added here is offered by the two together.
// The descriptions beside them name the styles by hand and need the same change.
const std::vector<std::string> redactStyles{"blur", "pixelate", "solid"};

// Feeds the sentence made by exportPresetsDescription(), in this order, and does not act as an
// enum in the schemas here. The preset examples in render, storyboard and the export bundle texts
// are spelled out separately, so renaming an entry means changing those too.
const std::vector<std::string> exportPresets{
    "app_preview_iphone",
    "app_preview_iphone_55",
    "app_preview_ipad",
    "app_preview_mac",
    "appstore_header",
    "appstore_search_3x2",
    "x_16x9",
    "x_1x1",
    "x_9x16",
    "tiktok_9x16",
    "youtube_16x9",
    "linkedin_16x9",
    "linkedin_1x1",
    "readme_gif",
};

// `required` applies to each element, not to the array itself. With {"file"}, an element without
// `file` does not match, while an empty array still does because it has no element to check.
// Several render settings rely on that: [] is how a saved list is cleared.
JSONValue objectArray(Properties item, const std::vector<std::string>& required, std::string description) {
    return arrayOf(objectSchema(std::move(item), required), std::move(description));
}

// Every field is optional, and the defaults are told in the text instead of being set as schema
// values. The `zoom` choices here include "off", which the `emphasis` of the mark tool does not
// offer.
JSONValue renderStyle() {
    return objectSchema(
        {{"background", stringSchema("Background for decorated presets (default aurora).",
                                     std::vector<std::string>{"aurora", "sunset", "ocean", "mint", "midnight",
                                                              "graphite", "paper", "blur"})},
         {"frame",
          stringSchema("auto = phone frame for iOS, window chrome for macOS.",
                       std::vector<std::string>{"auto", "device", "device_light", "window", "none"})},
         {"zoom", stringSchema("Zoom feel (default default).",
                               std::vector<std::string>{"subtle", "default", "punchy", "off"})},
         {"captions", booleanSchema("Show step captions (default true).")},
         {"touches", booleanSchema("Touch / click ripples (default true).")},
         {"cursor", booleanSchema("Re-drawn pointer on macOS takes (default true).")}},
        {});
}

// One item shape serves two kinds of entry, so no field can be required. {step: 3, text: "Pay"}
// edits the caption of step 3, while {start_ms: 4000, text: "Done"} is a free caption that lasts
// until 6500 by default. For a free caption start_ms is also its identity: sending 4000 again
// replaces it, and adding hidden: true removes it.
JSONValue renderCaptions() {
    return objectArray(
        {{"step", integerSchema("Step number, from 1.", 1)},
         {"text", stringSchema("New caption text.")},
         {"hidden", booleanSchema("Hide this step's caption (or remove the free caption at start_ms).")},
         {"start_ms", numberSchema("Free caption: raw take time it appears.")},
         {"end_ms", numberSchema("Free caption: raw take time it goes (default +2.5 s).")},
         {"style", captionStyleSchema("This caption's look, over caption_style.")}},
        {},
        "Caption edits by step number (as end_take lists), or free captions at a raw take time (start_ms, "
        "end_ms; "
        "same start_ms replaces, hidden removes). Keep captions <= 8 words; emoji work.");
}

JSONValue renderMusic() {
    // All three fields are required because a range has no defaults to fall back on. The list
    // replaces the saved one as a whole, unlike the music settings around it, which are merged: to
    // add a range, the caller sends the old ones again with it.
    JSONValue volumeRanges =
        objectArray({{"from_ms", numberSchema("Start, raw take ms.")},
                     {"to_ms", numberSchema("End, raw take ms.")},
                     {"volume", numberSchema("0-1.")}},
                    {"from_ms", "to_ms", "volume"},
                    "Volume automation: the music at `volume` (0-1, relative) from from_ms to "
                    "to_ms (raw take ms), with smooth 300 ms ramps. Replaces the saved list.");
    // Each field is optional so that a call can change one setting and leave the rest as saved.
    // `track` and `file` are alternatives for the source. Because leaving out `track` means no
    // change, removing the music needs an explicit value: track "none" or volume 0.
    Properties properties{
        {"track", stringSchema("Library track id from list_music (free, CC0); \"none\" removes the music.")},
        {"file", stringSchema("Your own music file instead (absolute path).")},
        {"volume", numberSchema("0-1 (default 1 = -16 LUFS; 0 removes the music).")},
        {"start_ms", numberSchema("Where in the track to start (default: its first downbeat).")},
        {"fade_in_ms", numberSchema("Default 400.")},
        {"fade_out_ms", numberSchema("Default: about two bars, starting on a bar line.")},
        {"loop", booleanSchema("Loop on bar lines when the video is longer than the track (default true).")},
        {"duck_db", numberSchema("How far the music dips under audio segments, -40 to 0 (default -12).")},
        {"volume_ranges", std::move(volumeRanges)},
    };
    // objectSchema is given properties and required names but no text, so described() adds the
    // description of the whole object.
    return described(
        objectSchema(std::move(properties), {}),
        "Background music, merged into the saved settings ({volume: 0.5} only changes the volume). Mixed "
        "to -16 LUFS with a peak limiter; App Previews keep it (stereo AAC).");
}

// Two clocks are in use. start_ms is a time in the raw take, whereas the trim fields are times
// inside the audio file. For example, {file, start_ms: 10000, trim_start_ms: 2000, trim_end_ms:
// 5000} plays three seconds of the file, starting at its second 2, from second 10 of the take.
// `step` is the other way to give the start, so neither it nor start_ms is required.
JSONValue renderAudio() {
    return objectArray(
        {{"file", stringSchema("Absolute path (m4a, mp3, wav, aiff, caf).")},
         {"step", integerSchema("Start with this step (from 1).", 1)},
         {"start_ms", numberSchema("Or start at this raw take time.")},
         {"trim_start_ms", numberSchema("Play the file from here (file ms).")},
         {"trim_end_ms", numberSchema("Play the file until here (file ms).")},
         {"volume", numberSchema("0-1 (default 1).")},
         {"fade_in_ms", numberSchema("Default 30.")},
         {"fade_out_ms", numberSchema("Default 30.")},
         {"duck",
          booleanSchema("Dip the music while it plays (default true; false for short sound effects).")}},
        {"file"},
        "Audio segments from files you have (voice recordings, sound effects, music): replaces the saved "
        "list, [] "
        "clears it. Each starts at its step's caption time or at start_ms, is normalized to -16 LUFS, and "
        "ducks the "
        "music unless duck is false. Ducking segments never overlap (a later one waits); everything is cut "
        "at the end "
        "of the video with a short fade.");
}

// The list takes the place of the automatic zooms, so each entry has to be complete and everything
// but `enabled` is required. `center` is a fraction of the picture, not points: on a 400 by 800
// screen the point (100, 200) is [0.25, 0.25]. The rectangles of `redact` use points instead, so
// the two cannot be exchanged.
JSONValue renderZooms() {
    return objectArray({{"start_ms", numberSchema("Start, raw take ms.")},
                        {"end_ms", numberSchema("End, raw take ms.")},
                        {"scale", numberSchema("1.4-2.2.")},
                        {"center", numberArraySchema("[x, y] normalized 0-1, top-left origin.", 2)},
                        {"enabled", booleanSchema("Default true.")}},
                       {"start_ms", "end_ms", "scale", "center"},
                       "Replace the automatic zooms (raw take times).");
}

// An entry is either {step} or {from_ms, to_ms}, which is why nothing is required. Ranges are
// given in raw time but cut after the speed changes, so the finished video may shrink by less than
// the range suggests: cutting 3000 ms that play at twice the speed shortens it by 1.5 s.
JSONValue renderRemove() {
    return objectArray(
        {{"step", integerSchema("Step number to cut out (as end_take lists them), from 1.", 1)},
         {"from_ms", numberSchema("Start of a raw range to cut (raw take ms).")},
         {"to_ms", numberSchema("End of the raw range (raw take ms).")}},
        {},
        "Cut parts out of the middle of the take in every output: whole steps ({step}: from its lead-in to "
        "the next "
        "step's) or raw ranges ({from_ms, to_ms}). Applied after pacing and speed (a removed part is never "
        "shown, "
        "whatever its speed); the join is a hard cut. Use it when trim and pacing cannot reach the length "
        "(App "
        "Previews must be 15-30 s; length_target warnings). Replaces the saved list; [] clears it. The "
        "result's "
        "`remove` lists each range and the steps it cut.");
}

// Only `rect` is required: without times, the region is hidden from the start of the take to its
// end. An element listed as @20,100,200,40 and padded by 4 points becomes [16, 96, 208, 48], since
// the padding moves the origin and is added twice to each size.
JSONValue renderRedact() {
    return objectArray(
        {{"rect",
          numberArraySchema("[x, y, width, height] in the take's points: the @x,y,w,h numbers observe and "
                            "every action list for an element (pad a few points). Imported videos: the "
                            "video's pixels.",
                            4)},
         {"from_ms", numberSchema("Raw take time it starts (default: the start).")},
         {"to_ms", numberSchema("Raw take time it ends (default: the end).")},
         {"style",
          stringSchema("blur (default: pixelated then blurred, nothing readable), pixelate, or solid (an "
                       "opaque patch in the region's colour; use it for passwords and keys).",
                       redactStyles)}},
        {"rect"},
        "Hide private regions (emails, API keys, customer data) in every output: videos, GIFs, screenshots, "
        "launch "
        "images. Replaces the saved list; [] clears it. Each region stays on its content through zooms.");
}

// A plain object: unknown members are allowed and nothing is required.
JSONValue renderRedactAuto() {
    // Leaving out `kinds` and sending an empty list mean opposite things: the first looks for all
    // four, the second turns the search off. Code that reads this setting must keep absent and
    // empty apart.
    JSONValue kinds =
        arrayOf(JSONValue::object(
                    {{"type", "string"}, {"enum", JSONValue::array({"email", "phone", "card", "api_key"})}}),
                "Kinds to hide (default: all four).");
    return JSONValue::object(
        {{"type", "object"},
         {"description",
          "Find and hide private text on screen by itself: email addresses, phone numbers, card numbers and "
          "API "
          "keys/tokens, in every output like redact. The first render with it reads the recording on this "
          "computer "
          "(on-device text recognition, about 5-10 s per minute of take; nothing is uploaded) and saves what "
          "it found; "
          "the result's redact_auto lists each region (kind, rect, raw window), never the text. {} = all "
          "kinds; "
          "{kinds: []} turns it off; reset keeps it. A value being typed is hidden once it looks like one "
          "(an email "
          "from its @); names and addresses are not looked for: cover those with redact."},
         {"properties",
          JSONValue::object({{"kinds", std::move(kinds)},
                             {"style", stringSchema("blur (default), pixelate or solid.", redactStyles)}})}});
}

// A segment needs both ends and a rate. Leaving the easing aside, the eight seconds from 10000 to
// 18000 last two seconds at rate 4 and sixteen at rate 0.5. Pacing matters as well: where it
// already plays a part at 6, a rate of 4 changes nothing there, but a rate of 0.5 takes its place.
JSONValue renderSpeed() {
    return objectArray(
        {{"from_ms", numberSchema("Start, raw take ms.")},
         {"to_ms", numberSchema("End, raw take ms.")},
         {"rate", numberSchema("0.25-8 (2 = twice as fast, 0.5 = slow motion).")}},
        {"from_ms", "to_ms", "rate"},
        "Manual speed segments (raw take times; replaces the saved list, [] clears it), eased in and "
        "out. A rate below 1 replaces pacing (slow motion); a speed-up only makes a stretch faster: "
        "parts pacing already plays faster or cuts stay that way.");
}

// The larger settings come from the render...() helpers above, and the short ones are written in
// place. Most settings are saved with the take, so each has its own way to be undone: [] for the
// lists, 0 for length_s, an empty title for the cards and reset: true inside caption_style. A new
// saved setting needs such a value too, and a decision on whether the top-level `reset` clears it,
// as that text names what stays and what goes.
Tool render() {
    Properties properties{
        {"take_id", stringSchema("Take to render (from end_take).")},
        {"style", renderStyle()},
        {"presets",
         arraySchema("Presets the cut must suit (their length rules apply), e.g. app_preview_iphone, "
                     "x_16x9, tiktok_9x16. Default: the platform's App Preview + X + TikTok.")},
        {"captions", renderCaptions()},
        {"caption_style",
         captionStyleSchema("How every caption looks (merged into the saved style; reset: true "
                            "clears it). Defaults look good: change only what the user asks for.")},
        {"title_card",
         cardSchema("Title card over the first ~2 s (softened frame, big text); title \"\" removes it. "
                    "Adds room before the first step.")},
        {"end_card",
         cardSchema("End card over the last ~2.5 s, e.g. the app name + \"Download on the App Store\"; "
                    "title \"\" removes it.")},
        {"music", renderMusic()},
        {"audio", renderAudio()},
        {"trim", objectSchema({{"start_ms", numberSchema("Raw take time to start at.")},
                               {"end_ms", numberSchema("Raw take time to end at.")}},
                              {"start_ms", "end_ms"})},
        {"zooms", renderZooms()},
        {"reset",
         booleanSchema("Back to automatic zooms, captions, speed and full length first (redact regions stay; "
                       "length_s and remove are cleared).")},
        {"remove", renderRemove()},
        {"length_s",
         numberSchema("Target length of the finished video in seconds (1-600), when the user asks for one "
                      "(\"a 20 s video\"): pacing fits every cut to it \u00b1 1 s within each preset's own "
                      "rules (App Previews stay 15-30 s). Saved; 0 clears it. The result's `length` says "
                      "whether every cut met it; a missed target is a length_target warning with a fix.")},
        {"redact", renderRedact()},
        {"redact_auto", renderRedactAuto()},
        {"cut",
         stringSchema("shared (default): one cut fitted to every preset's length rules; per_preset: each "
                      "preset its own length (e.g. a 30 s App Preview and a 45 s X video).",
                      std::vector<std::string>{"shared", "per_preset"})},
        {"pacing",
         stringSchema("smart (default): speed up idle time, loading waits and typing with smooth ramps; off: "
                      "cut idle time instead (jump cuts).",
                      std::vector<std::string>{"smart", "off"})},
        {"speed", renderSpeed()},
        {"slow_mo",
         arrayOf(integerSchema("Step number, from 1.", 1),
                 "Step numbers (from 1) to play at 0.5\u00d7 from just before the action until its result "
                 "settles: the hero moment. Replaces the saved list, [] clears it.")},
    };
    // The three values are the tool's name, its description and its input schema, in that order.
    // Adjacent string literals are joined with nothing between them, so the space that ends a
    // piece is what separates the words; take care to keep it when rewrapping. Only take_id is
    // required, so a call with nothing else plans the video with defaults.
    return {
        parts::nameOf(ToolId::render),
        "Plan the finished video of a take and save it as render.json: smart pacing (default) speeds up idle "
        "time, "
        "waits and typing with smooth ramps while every action and its result play at 1\u00d7, the camera "
        "zooms "
        "on taps and typing, your step captions become on-screen captions, touches get ripples (macOS: a "
        "re-drawn pointer), and decorated presets get a device frame or window chrome on a background. "
        "Optional: "
        "music (list_music), audio segments from files, caption styles, free captions, title and end cards, "
        "redact (blur, pixelate or cover private regions such as emails and keys in every output), length_s "
        "(fit "
        "the cut to the length the user asked for), remove (cut whole steps or stretches out of the middle, "
        "e.g. "
        "a 30 s App Preview from a long take). Returns the rendered length, zooms, captions, audio and a "
        "pre-export check per preset (App Preview rules). Fast: nothing is encoded until `export`.",
        objectSchema(std::move(properties), {"take_id"})};
}

Tool storyboard() {
    // Written out by hand because it limits both the list and its items: at most 24 entries, none
    // below 0. [0, 2.5] fits, [-1] does not. These are seconds on the finished video, not raw take
    // milliseconds as in the render settings, so a time must be taken from out_s and not from
    // raw_s.
    JSONValue atSeconds = JSONValue::object(
        {{"type", "array"},
         {"maxItems", 24},
         {"items", JSONValue::object({{"type", "number"}, {"minimum", 0}})},
         {"description",
          "Instead of evenly spaced frames: these times in seconds on the finished video (out_s, as "
          "storyboard lists them), at most 24."}});
    // integerSchema receives the lower bound of `frames` as its last argument, and setting() adds
    // the upper one, so 4 and 24 are accepted while 3 and 25 are not. The limit of 24 matches
    // maxItems of `at_s`; change both together, along with the numbers in their texts.
    Properties properties{
        {"take_id", stringSchema("Take to look at (from end_take).")},
        {"preset",
         stringSchema("Output to show (default: the render's first preset), e.g. x_16x9, app_preview_iphone, "
                      "tiktok_9x16.")},
        {"frames", integerSchema("Evenly spaced frames across the cut, 4-24 (default 12).", 4)
                       .setting("maximum", JSONValue(24))},
        {"at_s", std::move(atSeconds)},
    };
    // The finding codes in this text are what the caller acts on, so they must stay equal to the
    // codes the tool returns.
    return {
        parts::nameOf(ToolId::storyboard),
        "Look at the cut before you export: frames of the finished video (as export would encode it, after "
        "render) on one contact sheet image, each labelled with its time, step, zoom and speed, plus a "
        "`frames` "
        "list (out_s, raw_s, step, caption, zoom, speed, card). Check captions, zooms, redacted regions and "
        "cards "
        "with your own eyes. It also checks every action and caption of the whole cut and returns `findings` "
        "(code, out_s, step, message, fix): caption_covers_action, action_off_screen (zoomed elsewhere), "
        "action_under_card, action_sped_up, action_cut, caption_short. Fix with render and look again. Saves "
        "storyboard-<preset>.png in the take folder; nothing else is saved or encoded.",
        objectSchema(std::move(properties), {"take_id"})};
}

// Builds the text from exportPresets so that the list the caller reads follows the array. The
// result runs "Output presets: app_preview_iphone, app_preview_iphone_55, ... , readme_gif."
std::string exportPresetsDescription() {
    std::string text = "Output presets: ";
    for (std::size_t i = 0; i < exportPresets.size(); ++i) {
        // The separator goes before each name but the first, so fourteen names get thirteen commas
        // and none is left before the full stop.
        if (i > 0)
            text += ", ";
        text += exportPresets[i];
    }
    return text + ".";
}

// `export` is a reserved word in C++, so the function cannot carry that name as its neighbours do
// theirs.
Tool exportTool() {
    // Several fields have a meaning only together with `bundle`: all_sizes with app_store, and
    // headline, headlines and icon with launch. The schema does not tie them together, so the
    // condition is told at the start of each text. `fps` is built by hand because its choices are
    // the integers 30 and 60, while the choice lists passed to stringSchema hold strings.
    Properties properties{
        {"take_id", stringSchema("Take to export.")},
        {"presets", arraySchema(exportPresetsDescription())},
        {"out_dir", stringSchema("Destination folder (default: the take's exports folder).")},
        {"screenshots", booleanSchema("Also write App Store screenshots from the take's key frames.")},
        {"codec",
         stringSchema("Opt-in codec (default h264). App Previews: prores_422_hq (.mov, large files) or hevc "
                      "(not on Apple's spec page: warned); other presets: hevc.",
                      std::vector<std::string>{"h264", "hevc", "prores_422_hq"})},
        {"fps", JSONValue::object({{"type", "integer"},
                                   {"enum", JSONValue::array({30, 60})},
                                   {"description",
                                    "60 for appstore_header / appstore_search_3x2 (Apple allows 30 "
                                    "or 60)."}})},
        {"bundle",
         stringSchema(
             "Export a whole folder with README.md (what to upload where): app_store = the "
             "platform's App Preview + the required App Store screenshot sizes (exports/app-store); "
             "launch = YouTube/Product Hunt, X, TikTok/Reels/Shorts and LinkedIn videos + Product "
             "Hunt gallery/thumbnail, Open Graph, X, LinkedIn and square images (exports/launch-kit).",
             std::vector<std::string>{"app_store", "launch"})},
        {"screenshot_style", stringSchema("With bundle: raw (default) or marketing App Store screenshots.",
                                          std::vector<std::string>{"raw", "marketing"})},
        {"all_sizes", booleanSchema("With bundle app_store: every accepted screenshot size.")},
        {"headline",
         stringSchema("With bundle launch: headline on the images (default: the take title); gallery "
                      "images after the first use their step's caption.")},
        {"headlines",
         arraySchema("With bundle launch: gallery headlines, one per shot (default: the first image "
                     "`headline`, then each shot's step caption).")},
        {"icon", stringSchema("With bundle launch: app icon image for the Product Hunt thumbnail.")},
    };
    return {
        parts::nameOf(ToolId::exportVideo),
        "Encode a take (as last rendered, else with defaults) for each preset into MP4 files and validate "
        "them "
        "(readme_gif: an animated GIF, 15 fps, no sound, to commit next to a README or pull request and "
        "embed "
        "with ![](path)). App Previews are frameless, 30 fps, H.264 High <= 4.0 with a stereo AAC track and "
        "must "
        "be 15-30 s; the validator blocks any that break Apple's rules. Returns each file with its measured "
        "format.",
        objectSchema(std::move(properties), {"take_id"})};
}

// The two filters work differently. `mood` leaves out the tracks that do not have it, while
// `energy` only changes the order, so asking for 5 still lists the calm tracks, further down. The
// moods are written out here, so one that is new to the library has to be added before a caller
// can choose it.
Tool listMusic() {
    return {parts::nameOf(ToolId::listMusic),
            "List the built-in music library (CC0: free for commercial use, App Store previews and ads, no "
            "attribution): id, title, moods, energy 1-5, bpm, length, ending and a preview file or URL. Pick "
            "by mood "
            "and energy, then render with music: {track: id}. Read-only.",
            objectSchema(
                {{"mood", stringSchema("Only tracks with this mood.",
                                       std::vector<std::string>{
                                           "upbeat", "tech", "calm", "ambient", "playful", "cinematic",
                                           "epic", "lofi", "corporate", "warm", "minimal", "inspiring"})},
                 {"energy", integerSchema("Sort by closeness to this energy (1 calm - 5 driving).", 1)}},
                {})};
}

// `path` decides what the call does: with it a recording becomes a take, without it the recent
// recordings are listed, so it cannot be required. The platform default follows the shape of the
// picture: 1170 by 2532 counts as ios, 1920 by 1080 as macos. A landscape recording of a phone
// therefore needs `platform` set.
Tool importVideo() {
    return {
        parts::nameOf(ToolId::importVideo),
        "Turn a manual recording (QuickTime, Simulator, Vireo MCP: ~/Movies/Vireo MCP/*.mov) into a take: "
        "Clipmoor finds where the action is (changed areas, scrolls, screen transitions), cuts idle time and "
        "plans "
        "zooms, then `render` / `export` work as for a filmed take. Without `path` it lists recent "
        "recordings.",
        objectSchema(
            {{"path", stringSchema("The .mov/.mp4/.m4v file (omit to list recent recordings).")},
             {"project", stringSchema("Library project to file the take under (default: the file name).")},
             {"title", stringSchema("Take title (default: the file name).")},
             {"platform", stringSchema("What was recorded (default: portrait = ios, landscape = macos).",
                                       std::vector<std::string>{"ios", "macos"})},
             {"keep_idle", booleanSchema("Keep the whole recording instead of cutting idle time.")}},
            {})};
}

}  // namespace

// Calls each builder once and returns the tools in this order. The builders read redactStyles and
// exportPresets, which are filled during static initialisation, so this must not run from another
// file's static initialiser.
std::vector<Tool> buildMediaTools() {
    return {render(), storyboard(), exportTool(), listMusic(), importVideo()};
}

}  // namespace clipmoor::ToolCatalog::parts
