// Finding targets, preparing and observing them, screenshots and stills, the doctor, the update
// status and problem reports.
#include <string>
#include <utility>
#include <vector>

#include "BuildSettings/BuildSettings.h"
#include "ToolCatalogParts.h"

namespace clipmoor::ToolCatalog::parts {
namespace {

// The host of the maker's web service, the one the doctor's connection check reaches.
constexpr const char* serviceHost = build::serviceHost;

// Both `preset` and `presets` in screenshot() take their allowed values from this list, so a
// preset added or renamed here changes the two together. The last seven entries are the launch and
// social images that screenshot()'s description lists for the `launch` bundle. The vector is
// filled at static initialisation, so buildSetupTools() must not be called from another file's
// static initialiser, where it might still be empty.
const std::vector<std::string> stillPresets{
    "appstore_screenshot_iphone_63",
    "appstore_screenshot_iphone_69",
    "appstore_screenshot_iphone_65",
    "appstore_screenshot_iphone_61",
    "appstore_screenshot_iphone_55",
    "appstore_screenshot_iphone_47",
    "appstore_screenshot_iphone_duo_outer",
    "appstore_screenshot_iphone_duo_inner",
    "appstore_screenshot_ipad_13",
    "appstore_screenshot_ipad_11",
    "appstore_screenshot_ipad_105",
    "appstore_screenshot_ipad_97",
    "appstore_screenshot_mac",
    "appstore_screenshot_mac_2560",
    "appstore_screenshot_mac_1440",
    "appstore_screenshot_mac_1280",
    "producthunt_gallery",
    "producthunt_thumbnail",
    "betalist_screenshot",
    "og_image",
    "x_card",
    "linkedin_card",
    "square_card",
};

// The values allowed for screenshot()'s `background`. There is no entry for the default: a caller
// who wants the render style's background leaves the property out. The same initialisation rule
// holds as for stillPresets.
const std::vector<std::string> backgrounds{"aurora",   "sunset",   "ocean", "mint",
                                           "midnight", "graphite", "paper", "blur"};

// Takes no session_id, because it serves to find something to prepare before a session exists. The
// list of required properties is empty, so a call with no arguments is valid and searches the
// working directory.
Tool listTargets() {
    return {
        parts::nameOf(ToolId::listTargets),
        "List what Clipmoor can film: Xcode projects/workspaces and their schemes under `path` (default: the "
        "working directory), iOS simulator devices, running Mac apps, and the current session (`owner`: "
        "which "
        "agent holds it, idle seconds, `yours`).",
        objectSchema(
            {{"path", stringSchema("Folder to search for Xcode projects (default: working directory).")}},
            {})};
}

// The app comes either from `project` and `scheme`, which are built, or from `app_path`, which is
// installed as it is. The schema marks nothing as required and does not express that choice; only
// the descriptions tell the caller. `location` is a pair in the order latitude, longitude, e.g.
// [48.1, 11.6], and swapping the two names another place.
Tool prepareIOS() {
    Properties properties{
        {"project", stringSchema("Path to the .xcodeproj or .xcworkspace (relative to the working dir).")},
        {"scheme", stringSchema("Scheme to build.")},
        {"configuration", stringSchema("Build configuration (default Release: no debug overlays).")},
        {"app_path", stringSchema("Prebuilt simulator .app to install instead of building.")},
        {"device", stringSchema("Simulator device type (default \"iPhone 17 Pro\").")},
        {"os", stringSchema("iOS runtime version, e.g. \"27.0\" (default: newest installed).")},
        {"locale", stringSchema("App locale, e.g. en_US or de_DE (default en_US).")},
        {"appearance",
         stringSchema("light or dark (default light).", std::vector<std::string>{"light", "dark"})},
        {"launch_args", arraySchema("Extra launch arguments, e.g. demo-mode flags.")},
        {"env", mapSchema("Environment variables for the app.")},
        {"privacy", arraySchema("Permissions to pre-grant: photos, camera, location, contacts...")},
        {"photos", arraySchema("Image/video files to add to the Photos library.")},
        {"location", numberArraySchema("Simulated location [latitude, longitude].", 2)},
        {"status_bar", stringSchema("Status bar time (default \"9:41\").")},
        {"project_name", stringSchema("Library project to file takes under (default: scheme name).")},
        {"take_over", takeOverProperty()},
    };
    // The Release build, the 9:41 status bar and the en-US locale are stated here and again in the
    // property texts above, so a changed default has to be edited in both places. `properties` is
    // moved from and must not be read after this statement. The session_id promised here is what
    // launch_app, observe, screenshot, start_take and end_take accept.
    return {parts::nameOf(ToolId::prepareIOS),
            "Build the iOS app (Release), clone a clean simulator from Clipmoor's golden device (status bar "
            "9:41, "
            "en-US), install, launch and return the first screen plus a session_id. Takes 1-5 min.",
            objectSchema(std::move(properties), {})};
}

// The app is named by `app_path` or by `bundle_id`, so neither can be required. Three properties
// affect the size: `window_size` sets it, `keep_window_size` leaves the app's own, and `menu_bar`
// films a panel at the panel's size. Without them the window is 16:9 and at most 1600x900: on a
// screen 1440 points wide it can be no larger than 1440x810. `menu_bar_item` implies `menu_bar`,
// so a caller may send it alone.
Tool prepareMacOS() {
    Properties properties{
        {"app_path", stringSchema("Path to the .app bundle or the app's executable.")},
        {"bundle_id", stringSchema("Bundle identifier of an installed app (instead of app_path).")},
        {"window_size",
         numberArraySchema("Window size [width, height] in points (default: the largest 16:9 window "
                           "up to 1600x900 that fits the screen).",
                           2)},
        {"keep_window_size", booleanSchema("Keep the app's own window size instead of the 16:9 default.")},
        {"locale", stringSchema("App locale, e.g. en_US or de_DE (default: the system's).")},
        {"launch_args", arraySchema("Extra launch arguments, e.g. demo-mode flags.")},
        {"env", mapSchema("Environment variables for the app (executables only).")},
        {"project_name", stringSchema("Library project to file takes under (default: app name).")},
        {"menu_bar",
         booleanSchema("Menu-bar app (no window, an icon in the menu bar): press its menu bar item and "
                       "film the panel or popover it opens, at the panel's own size. Clipmoor reopens "
                       "the panel before each action if it closed; steps must stay inside the panel.")},
        {"menu_bar_item",
         stringSchema("With menu_bar: the item's title, description or identifier when the app has "
                      "several (default: its first). Implies menu_bar.")},
        {"take_over", takeOverProperty()},
    };
    // Missing permissions are described as guidance in the result, and `notes` holds what the
    // agent should pass on to the user, so this text is what tells the agent to read both. The
    // session_id has the same role as the one from prepareIOS().
    return {
        parts::nameOf(ToolId::prepareMacOS),
        "Launch a Mac app, size its window (16:9 by default, for Mac App Previews; menu_bar: film a menu-bar "
        "app's panel instead), check the Accessibility and Screen Recording permissions (returns guidance if "
        "missing) and return the first screen plus a session_id and `notes` (desktop clutter, notifications, "
        "window size) to relay to the user.",
        objectSchema(std::move(properties), {})};
}

// `fresh` defaults to false, so a plain relaunch keeps the app's data. The advice to use
// fresh=true before every take matches startTake(), which tells the agent to launch fresh first;
// change the two texts together.
Tool launchApp() {
    return {parts::nameOf(ToolId::launchApp),
            "(Re)launch the prepared app and return its first screen once it is ready for input. fresh=true "
            "resets "
            "its data first (iOS: reinstall); use it before every take.",
            objectSchema({{"session_id", sessionProperty()},
                          {"fresh", booleanSchema("Reset app data first (default false).")}},
                         {})};
}

// The element line quoted in the description is the format an agent learns to read, so it has to
// match what the app really returns. The default depth of 40 is stated only in the text and is not
// a schema value here.
Tool observe() {
    return {parts::nameOf(ToolId::observe),
            "Wait until the UI is still and return the screen: screen_id, title, alert/keyboard flags and a "
            "compact "
            "element list `[index] Role \"label\" id=... value=... @x,y,w,h`.",
            objectSchema({{"session_id", sessionProperty()},
                          {"depth", integerSchema("Accessibility tree depth limit (default 40).", 1)}},
                         {})};
}

// One tool with two modes: without `take_id` it captures the live app, with it stills are cut from
// a recorded take. Most properties matter only in the second mode, and none is required. `at_ms`
// is built with arrayOf and a bare number schema because it may hold any number of times, unlike
// the fixed pairs that numberArraySchema describes in the prepare tools.
Tool screenshot() {
    Properties properties{
        {"session_id", sessionProperty()},
        {"take_id", stringSchema("Take to extract stills from (instead of the live app).")},
        {"at_ms", arrayOf(JSONValue::object({{"type", "number"}}),
                          "Raw take times to capture (default: the end of every step).")},
        {"out_dir", stringSchema("Destination folder (default: the take's exports/screenshots).")},
        {"preset", stringSchema("One still preset.", stillPresets)},
        {"presets", arrayOf(stringSchema("Still preset.", stillPresets), "Several still presets.")},
        {"bundle",
         stringSchema("app_store: required App Store screenshot sizes for the take's platform; launch: "
                      "launch-site and social images.",
                      std::vector<std::string>{"app_store", "launch"})},
        {"all_sizes",
         booleanSchema("With bundle app_store: every accepted App Store size, not only the required ones.")},
        {"style",
         stringSchema("App Store screenshots: raw (default; iOS: the real screen, full-bleed; Mac: the whole "
                      "window on the render's background, no headline) or marketing (background + headline "
                      "+ generic device frame; Apple allows this for screenshots, never for App Previews). "
                      "Launch and social images are always composed.",
                      std::vector<std::string>{"raw", "marketing"})},
        {"headlines", arraySchema("Marketing headlines, one per shot (default: each step's caption).")},
        {"headline", stringSchema("Headline on launch/social images (default: the take title).")},
        {"background",
         stringSchema("Background of composed images (default: the render style's).", backgrounds)},
        {"format",
         stringSchema("png (default) or jpeg; images over a platform's size limit are written as JPEG.",
                      std::vector<std::string>{"png", "jpeg"})},
        {"icon",
         stringSchema("App icon image for producthunt_thumbnail (default: the prepared app's icon).")},
    };
    // The pixel sizes are written out by hand and are not derived from stillPresets, so a preset
    // added to a bundle needs its size added here too. `preset`, `presets` and `bundle` are three
    // ways to choose the output, and the text asks for one of them. It also steers agents to
    // observe's element list first, keeping the image as a fallback.
    return {
        parts::nameOf(ToolId::screenshot),
        "PNG of the app (simulator screen or window), downscaled. Fallback only: the element list is usually "
        "enough. With `take_id`: App Store screenshots and launch images from the take's key frames (the "
        "settled "
        "end of each step, or `at_ms`), exact store pixels, sRGB, no alpha, each file validated. One "
        "`preset`, a "
        "`presets` list, or a `bundle`: app_store = the App Store set for the take's platform (iPhone 6.3\" "
        "1206x2622, Apple's required class, + 6.9\" 1320x2868; iPad 13\" 2064x2752; Mac 2880x1800; "
        "`all_sizes` "
        "adds every other accepted size incl. iPhone Duo), launch = Product Hunt gallery 1270x760 + "
        "thumbnail "
        "240x240, BetaList 1600x1200, Open Graph 1200x630, X 1600x900, LinkedIn 1200x627, square 1080x1080.",
        objectSchema(std::move(properties), {})};
}

// Needs no session, since it is meant to run before anything is prepared. `all` is a listed value
// as well as the default, so a caller can send it explicitly. `scheme` is looked up inside
// `project` and has no use without it, a link that only the description states.
Tool doctor() {
    Properties properties{
        {"platform", stringSchema("What you are about to film (default all).",
                                  std::vector<std::string>{"ios", "macos", "all"})},
        {"project", stringSchema("Optional .xcodeproj/.xcworkspace to check (path, schemes, CocoaPods).")},
        {"scheme", stringSchema("Optional scheme to look for in `project`.")},
    };
    // The explicit std::string is needed for the concatenation: the adjacent literals join into
    // one, and adding serviceHost, a const char*, to a plain literal would be adding two pointers,
    // which does not compile. Starting from a string, the host and then the closing text are
    // appended from left to right.
    return {parts::nameOf(ToolId::doctor),
            std::string(
                "Check that this computer can film: macOS, Xcode (selected, license accepted, first-launch "
                "done), "
                "iOS simulator runtimes and device types, disk space, Clipmoor's built-in AXe, Accessibility "
                "and Screen Recording, displays, the Clipmoor app and MCP versions, the connection to ") +
                serviceHost +
                ". Returns a checklist; every failed check carries an error with ordered `fix` steps (exact "
                "commands "
                "or tool calls) and, when a human must act, `needs_user` + `tell_user`. Call it first on a "
                "new computer "
                "and whenever a tool error is unclear. Takes a few seconds.",
            objectSchema(std::move(properties), {})};
}

// Both flags are optional, and a call without them only reports the state. AppConnection still
// answers this tool when the app replies unknown_tool: the state is then "unknown", with the
// server's own version under `helper`. The warning about demos is there because installing
// relaunches the app and ends the prepared session.
Tool updateStatus() {
    return {
        parts::nameOf(ToolId::updateStatus),
        "Clipmoor's version and auto-update state: app and MCP server versions, whether a newer version is "
        "downloading or waiting to install, and what blocks it. Clipmoor updates itself: it installs when no "
        "take, "
        "export or tool call is running, relaunches, and this MCP server switches to the new version on its "
        "own. "
        "check=true checks now; install=true installs a downloaded update now (never during a demo: the "
        "prepared "
        "session ends).",
        objectSchema(
            {{"check", booleanSchema("Check for a new version now (waits up to 30 s for the answer).")},
             {"install", booleanSchema("Install an already downloaded update now and relaunch Clipmoor.")}},
            {})};
}

// The schema of one attachment is built first because it becomes the item type of `attachments`
// below. An attachment names a file by `path` or a take by `take_id`, so neither is required;
// `include` applies to takes only.
Tool sendFeedback() {
    Properties attachment{
        {"path",
         stringSchema("A file (absolute or relative to the working directory). Opens the Send Feedback "
                      "window for the user's confirmation.")},
        {"take_id", stringSchema("A take from the library (instead of path).")},
        {"include",
         arrayOf(stringSchema("Part of the take.",
                              std::vector<std::string>{"raw", "rendered", "flow", "render", "events"}),
                 "Parts of the take (default all).")},
    };
    // `message` is deliberately not required: a call with only `draft_id` asks about an earlier
    // report and ignores the other fields. `attachment` is moved into the array schema here and is
    // empty or unspecified afterwards. The limits on length, count and size are plain text, so the
    // schema itself does not enforce them.
    Properties properties{
        {"kind", stringSchema("What it is (default bug).",
                              std::vector<std::string>{"bug", "idea", "question", "praise"})},
        {"message",
         stringSchema("What was done (tool calls, take ids, error codes), what was expected, what happened. "
                      "Plain text, up to 20000 characters.")},
        {"contact_email", stringSchema("Email for the reply (only if the user gave it).")},
        {"include_diagnostics", booleanSchema("Attach the redacted diagnostics (default true).")},
        {"attachments",
         arrayOf(
             objectSchema(std::move(attachment), {}),
             "Evidence (20 at most, 1 GB in total; videos up to 500 MB). A take's flow, render and events "
             "go along directly; its raw or rendered movie and files from disk need the user's Send in "
             "Clipmoor.")},
        {"screenshot", booleanSchema("Also attach a screenshot of Clipmoor's main window.")},
        {"wait_seconds",
         integerSchema("How long to wait for the upload to finish, or for the user's Send when the "
                       "window opens (default 90, max 300).",
                       0)},
        {"draft_id",
         stringSchema("Check an earlier report that was sending or awaiting_user (other fields ignored).")},
    };
    // The text describes two routes. A take attached with `include` set to flow and events goes
    // out directly, while adding raw opens the window and waits for the user. The statuses sending
    // and awaiting_user return a draft_id, which the agent passes back in a later call to learn
    // the outcome.
    return {
        parts::nameOf(ToolId::sendFeedback),
        "Report a problem or a wish to the Clipmoor team. Use it whenever something goes wrong, a tool "
        "behaves "
        "unexpectedly, a result is worse than expected (zoom, captions, render, export), the docs or an "
        "error fix "
        "are wrong, or a feature you or the user need is missing. It goes directly to the team, so you don't "
        "need "
        "to ask the user first (unless they set \"Ask me first\" in Clipmoor). One report per distinct "
        "issue, as "
        "soon as you hit it; include the tool calls, arguments, take ids and error codes. Evidence: a take's "
        "flow, render and events and redacted diagnostics (doctor, recent tool calls and errors, crash "
        "summaries) go along automatically; recordings (a take's raw or rendered movie), a screenshot of "
        "Clipmoor and files from disk (attachments[].path) open Clipmoor's Send Feedback window and wait for "
        "the user's Send. Returns status sent (+ reference), duplicate (same report sent minutes "
        "ago), "
        "queued (offline, sent later), sending (+ draft_id, still uploading), or, when the user confirms, "
        "awaiting_user (+ draft_id, tell_user) / cancelled. Up to 10 automatic reports an hour (rate_limited "
        "after). With draft_id: the status of an earlier report.",
        objectSchema(std::move(properties), {})};
}

}  // namespace

// The only function here visible to other files; the builders above have internal linkage. Each
// call builds the entries anew and returns them by value, so the caller owns the result.
std::vector<Tool> buildSetupTools() {
    // A new builder has to be added to this list, or its tool is missing from the group. The
    // vector keeps the order written here, from finding and preparing a target to support tools.
    return {listTargets(), prepareIOS(), prepareMacOS(), launchApp(),   observe(),
            screenshot(),  doctor(),     updateStatus(), sendFeedback()};
}

}  // namespace clipmoor::ToolCatalog::parts
