// Rows of the categories take, mac, connection, export and request.

#include <string>

#include "DemoCore/tools/ToolNames.h"
#include "errors/ErrorCatalogRows.h"

namespace clipmoor::catalogRows {
namespace {

using Category = ErrorCatalog::Category;
using Entry = ErrorCatalog::Entry;

// Builds the argument object {"menu_bar": true} that two macRows steps, in mac_no_window and
// mac_no_status_item, attach to a prepare_macos call. Keeping it in one place makes both steps
// advise the same mode. Each call returns a new value, so the rows share nothing. The key is a
// literal that has to stay equal to the argument name used in the rows' own texts, as nothing here
// checks it.
JSONValue menuBarMode() {
    // The value is a JSON boolean, not the text "true". FixStep::json puts this object under the
    // step's arguments key as it stands, so what is written here is what the agent reads.
    return JSONValue::object({{"menu_bar", JSONValue(true)}});
}

// Builds the rows for failures while an app is prepared, driven or recorded. The code is the key:
// ToolError::json finds the row by the error's code, so renaming a code here cuts it off from the
// errors raised with it, and their output loses the category and the advice. A row gives defaults
// only. An error that brings its own fix, cause, retryable, retryAfterMs, needsUser or tellUser
// replaces that one field and takes the rest from here. For example, a session_busy error without
// advice of its own goes out with retryable true and retry_after_ms 30000.
std::vector<Entry> takeRows() {
    // Designated initializers must follow the order in which Entry declares its fields, so a field
    // cannot be added just anywhere in a row; one left out keeps its default. Neighbouring string
    // literals are joined with nothing between them, so a text split over lines needs its space
    // inside one of the pieces. Steps are sent in the order listed, so the one to try first comes
    // first. The tool of a step comes from ToolId, but tool names inside the texts, such as
    // end_take or wait_for, are plain words that must be changed by hand.
    return {
        Entry{
            .code = "not_prepared",
            .category = Category::take,
            .title = "No prepared app",
            .when =
                "A driving tool was called before prepare_ios / prepare_macos, or the session was replaced "
                "(Clipmoor relaunched, or another agent prepared another app).",
            .fix =
                {FixStep::toolCall("Prepare the app again.", std::string(tools::name(ToolId::prepareIOS))),
                 FixStep::info(
                     "If another agent is using Clipmoor on this computer at the same time, wait for it to "
                     "finish: one app is driven at a time.")},
            .retryable = true,
        },
        Entry{
            .code = "session_busy",
            .category = Category::take,
            .title = "Another agent is using Clipmoor",
            .when =
                "A driving or prepare tool while another agent's session on this computer is live: its MCP "
                "server "
                "still runs and it is recording a take or called a tool within the last 15 minutes. details: "
                "other_client, app, session_id, idle_s, take_running.",
            .fix = {FixStep::wait(
                        "Wait retry_after_ms (or for the other agent to finish), then retry. The session "
                        "frees itself when the other agent's MCP server exits or after 15 minutes without "
                        "a call."),
                    FixStep::toolCall(
                        "If the other agent is done or stuck (ask the user when unsure), prepare again "
                        "with take_over: true. It quits the other app; a recording take is only taken "
                        "over after 15 idle minutes.",
                        std::string(tools::name(ToolId::prepareMacOS)),
                        JSONValue::object({{"take_over", JSONValue(true)}})),
                    FixStep::info("Render, export and storyboard of your own takes keep working meanwhile.")},
            .retryable = true,
            .retryAfterMs = 30000,
        },
        Entry{
            .code = "take_running",
            .category = Category::take,
            .title = "A take is already recording",
            .when = "start_take was called while a take is recording.",
            .fix = {FixStep::toolCall("End the running take first, then start the new one.",
                                      std::string(tools::name(ToolId::endTake)))},
            .retryable = true,
        },
        Entry{
            .code = "no_take",
            .category = Category::take,
            .title = "No take is recording",
            .when = "end_take or a step that needs a take was called while no take is recording.",
            .fix = {FixStep::toolCall("Start a take first.", std::string(tools::name(ToolId::startTake)))},
            .retryable = false,
        },
        Entry{
            .code = "caption_required",
            .category = Category::take,
            .title = "Step needs a caption",
            .when = "An action during a take had no `caption`.",
            .fix = {FixStep::info("Repeat the call with a viewer-facing `caption` of at most 8 words.")},
            .retryable = true,
        },
        Entry{
            .code = "recorder_failed",
            .category = Category::take,
            .title = "Recording failed",
            .when = "The screen recording did not start or stopped with an error; the message holds the "
                    "recorder's "
                    "reason.",
            .fix = {FixStep::toolCall("End the take to keep what was recorded.",
                                      std::string(tools::name(ToolId::endTake))),
                    ErrorCatalog::doctorHint(),
                    FixStep::info(
                        "Then start a new take; a take whose recording failed must be filmed again.")},
            .retryable = true,
        },
        Entry{
            .code = "timeout",
            .category = Category::take,
            .title = "Timed out",
            .when = "A wait_for or a command ran past its limit.",
            .fix = {FixStep::toolCall("Look at the screen to see what it shows instead.",
                                      std::string(tools::name(ToolId::observe))),
                    FixStep::toolCall(
                        "wait_for only sees the visible part of the screen or window: scroll toward an "
                        "element below the fold, then wait again.",
                        std::string(tools::name(ToolId::scroll))),
                    FixStep::info(
                        "For slow network content, use demo data (launch_args) so takes do not depend on "
                        "the network.")},
            .retryable = true,
        },
        Entry{
            .code = "driver",
            .category = Category::take,
            .title = "The automation layer failed",
            .when = "A touch, key or accessibility call failed inside the simulator or Mac app.",
            .fix = {FixStep::toolCall("Retry the step once.", std::string(tools::name(ToolId::observe))),
                    FixStep::toolCall("If it repeats, relaunch the app.",
                                      std::string(tools::name(ToolId::launchApp)),
                                      JSONValue::object({{"fresh", JSONValue(true)}})),
                    ErrorCatalog::doctorHint()},
            .retryable = true,
            .retryAfterMs = 1000,
        },
        Entry{
            .code = "command_failed",
            .category = Category::take,
            .title = "A system command failed",
            .when = "A command that Clipmoor runs exited with an error; the message holds the command and "
                    "its error "
                    "output.",
            .fix = {FixStep::info(
                        "Read the command's error output in the message; it usually names the cause."),
                    ErrorCatalog::doctorHint()},
            .retryable = true,
        },
    };
}

// Builds the rows for failures of filming a desktop app: permissions, app and window lookup, and
// menu bar items. permission_missing is the one row here that sets needsUser, and its tellUser
// text depends on it: ToolError::json writes tell_user only when needs_user comes out true, so
// dropping needsUser would silence the text too, unless the error sets the flag itself. That
// single code covers several causes, so its steps are worded by cause and the agent chooses among
// them with details.causes.
std::vector<Entry> macRows() {
    // Shell steps hold command lines that are passed on as text; building a row runs nothing. The
    // at-spi2-core install passes true as its third argument because it uses sudo, and the step's
    // JSON then contains needs_password. <AppName> in the grep command is a blank for the agent to
    // fill in, and it stands inside single quotes, so a name with spaces stays one pattern.
    // retryable is false where repeating the call gains nothing: an item that opened a menu is
    // expected to open it again, and multiple_displays is a notice with nothing to repeat.
    return {
        Entry{
            .code = "permission_missing",
            .category = Category::mac,
            .title = "Desktop permission missing",
            .when = "Clipmoor lacks Accessibility (to press buttons and read the UI) or Screen Recording (to "
                    "film "
                    "the window) for something it cannot fix itself (it switches the desktop's accessibility "
                    "on by itself): no accessibility bus (at-spi2-core missing or not started), an X server "
                    "without XTEST or Composite, no X display, or a Wayland session. details.missing names "
                    "which permission, details.causes why.",
            .fix = {FixStep::shell("No accessibility bus: install it.",
                                   "sudo apt-get install -y at-spi2-core", true),
                    FixStep::shell("Or start it (the session's D-Bus starts it when asked for its address).",
                                   "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                   "org.a11y.Bus.GetAddress"),
                    FixStep::shell("No XTEST or Composite: see which extensions the X server has (an "
                                   "`-extension NAME` option or xorg.conf turns one off).",
                                   "xdpyinfo -queryExtensions | grep -E 'XTEST|Composite'"),
                    FixStep::askUser("A Wayland session: ask the user to log in to an X11 (Xorg) session "
                                     "instead, then tell you."),
                    ErrorCatalog::doctorHint()},
            .retryable = true,
            .needsUser = true,
            .tellUser =
                "Clipmoor needs an X11 desktop session with the accessibility bus (at-spi2-core) and the "
                "X server's XTEST and Composite extensions. Please fix what the error names, then tell me.",
        },
        Entry{
            .code = "mac_app_not_found",
            .category = Category::mac,
            .title = "Mac app not found",
            .when =
                "prepare_macos found no running or installed app by that name, bundle identifier or path.",
            .fix = {FixStep::toolCall("List the running Mac apps and their names.",
                                      std::string(tools::name(ToolId::listTargets))),
                    FixStep::shell(
                        "Find the app's desktop entry (its file name without .desktop is the bundle_id).",
                        "grep -ril '^Name=.*<AppName>' /usr/share/applications ~/.local/share/applications"),
                    FixStep::info("Or build the app from its project and pass the executable it produces as "
                                  "app_path.")},
            .retryable = true,
        },
        Entry{
            .code = "mac_no_window",
            .category = Category::mac,
            .title = "The Mac app has no window",
            .when = "The app runs but shows no window (closed, minimised, still launching, or a "
                    "menu-bar-only app), "
                    "or its menu bar item was pressed and no panel opened.",
            .fix = {FixStep::toolCall(
                        "Menu-bar-only app (details list menu_bar_items): prepare again in menu-bar "
                        "mode, which films the panel or popover its menu bar item opens.",
                        std::string(tools::name(ToolId::prepareMacOS)), menuBarMode()),
                    FixStep::toolCall("Relaunch it.", std::string(tools::name(ToolId::launchApp))),
                    FixStep::info(
                        "If it is minimised or on another workspace, ask the user to bring it to the "
                        "current desktop.")},
            .retryable = true,
        },
        Entry{
            .code = "mac_no_status_item",
            .category = Category::mac,
            .title = "The menu bar item was not found",
            .when =
                "prepare_macos with menu_bar: the app shows no menu bar item within 20 s, or none matches "
                "menu_bar_item. details: menu_bar_items (the names found).",
            .fix = {FixStep::toolCall(
                        "Pick one of the names in details.menu_bar_items, or leave menu_bar_item out to "
                        "use the first.",
                        std::string(tools::name(ToolId::prepareMacOS)), menuBarMode()),
                    FixStep::info(
                        "A tray item the desktop does not show (no tray on the panel, or hidden in the "
                        "desktop settings) cannot be pressed: ask the user to show it.")},
            .retryable = true,
        },
        Entry{
            .code = "mac_status_item_menu",
            .category = Category::mac,
            .title = "The menu bar item opens a menu",
            .when =
                "prepare_macos with menu_bar: the item opened a menu, not a panel or popover. Clipmoor films "
                "panels and popovers only.",
            .fix = {FixStep::info(
                "Film a window of the app instead (prepare_macos without menu_bar, e.g. a settings "
                "or main window opened by a launch argument).")},
            .retryable = false,
        },
        Entry{
            .code = "window_offscreen",
            .category = Category::mac,
            .title = "The window is off screen",
            .when =
                "The app's window lies wholly or partly outside the visible screen, so it cannot be sized or "
                "filmed.",
            .fix = {FixStep::toolCall("Relaunch the app; its window is placed and sized again.",
                                      std::string(tools::name(ToolId::launchApp))),
                    FixStep::info(
                        "If it stays off screen, ask the user to drag the window onto the main display.")},
            .retryable = true,
        },
        Entry{
            .code = "multiple_displays",
            .category = Category::mac,
            .title = "Several displays",
            .when = "Reported by doctor: Clipmoor films on the main display.",
            .fix = {FixStep::info(
                "Nothing to do; keep the filmed app on the main display (the one with the menu "
                "bar).")},
            .retryable = false,
        },
    };
}

// Builds the rows for trouble between agent, MCP server and app, and for documents that cannot be
// read. The internal row is the catch-all: ToolError::from falls back to that code when it
// recognises nothing more exact, so the row has to fit any cause and can only suggest a retry, the
// doctor and a report. Its report step carries the arguments {"kind": "bug"}. The three rows about
// unreadable documents are not retryable, since the same file gives the same result until the file
// or the installed Clipmoor changes.
std::vector<Entry> connectionRows() {
    // Some waits appear twice, in milliseconds as retryAfterMs and in words, and the two must
    // agree: updating has 15000 and says about 15 s. rate_limited has 3600000, which is 60 x 60 x
    // 1000, one hour, the window of its limit of 10 reports; an error that knows its exact wait
    // replaces the figure with its own retryAfterMs. Limits quoted in the texts, such as 15
    // reports in 24 hours or 32 MiB, are only words here, so editing them changes no behaviour and
    // they have to follow the code that applies them.
    return {
        Entry{
            .code = "app_unreachable",
            .category = Category::connection,
            .title = "Clipmoor.app is not reachable",
            .when = "The MCP server could not reach Clipmoor.app over its local socket (not installed, not "
                    "running, "
                    "crashed, or blocked at first launch).",
            .fix = {FixStep::info(
                        "Start Clipmoor: Contents/MacOS/Clipmoor --background in the same "
                        "Clipmoor.app folder as the clipmoor-mcp command of your MCP configuration."),
                    FixStep::shell("Not built yet: build and start it from a checkout of the Clipmoor "
                                   "repository (it lands in build/Clipmoor.app).",
                                   "scripts/run.sh"),
                    FixStep::askUser(
                        "If Clipmoor stopped at a dialog on first launch, ask the user to answer it."),
                    ErrorCatalog::doctorHint()},
            .retryable = true,
            .retryAfterMs = 3000,
        },
        Entry{
            .code = "updating",
            .category = Category::connection,
            .title = "Clipmoor is installing an update",
            .when = "Clipmoor is relaunching into a new version.",
            .fix = {FixStep::wait("Wait about 15 s, then retry the call. Prepare again if the call answers "
                                  "not_prepared.")},
            .retryable = true,
            .retryAfterMs = 15000,
        },
        Entry{
            .code = "rate_limited",
            .category = Category::connection,
            .title = "Too many automatic feedback reports",
            .when = "send_feedback already sent 10 reports in the last hour or 15 in the last 24 hours from "
                    "this computer "
                    "without the user's confirmation.",
            .fix = {FixStep::wait("Wait retry_after_ms, then send one report that covers every new finding "
                                  "(identical reports within 10 minutes are never sent twice)."),
                    FixStep::askUser("If it can't wait, ask the user to send it themselves with Help > Send "
                                     "Feedback\u2026 in Clipmoor.")},
            .retryable = true,
            .retryAfterMs = 3600000,
        },
        Entry{
            .code = "restart_required",
            .category = Category::connection,
            .title = "MCP server and app versions do not match",
            .when = "This MCP server process is an older copy than the running Clipmoor.app and cannot talk "
                    "to it.",
            .fix = {FixStep::askUser(
                        "Ask the user to restart the Clipmoor MCP server in their client (Claude Code: "
                        "/mcp, reconnect clipmoor)."),
                    FixStep::info("The MCP command must be Contents/MacOS/clipmoor-mcp inside the running "
                                  "Clipmoor.app folder.")},
            .retryable = false,
            .needsUser = true,
            .tellUser =
                "Clipmoor was updated; please restart its MCP server in your agent (in Claude Code: /mcp, "
                "then reconnect clipmoor).",
        },
        Entry{
            .code = "unsupported_version",
            .category = Category::connection,
            .title = "File from a newer Clipmoor",
            .when = "A take, flow or other document was written by a newer Clipmoor than this one.",
            .fix = {FixStep::toolCall("Check whether an update of Clipmoor is ready.",
                                      std::string(tools::name(ToolId::updateStatus))),
                    FixStep::shell("Or update a build of the repository: pull and rebuild it.",
                                   "git pull && scripts/run.sh")},
            .retryable = false,
        },
        Entry{
            .code = "document_too_large",
            .category = Category::connection,
            .title = "Document too large",
            .when =
                "A take's events.json or render.json, a project.json or a flow file is larger than Clipmoor "
                "reads (32 MiB, hours of recording); the message names the file. It was damaged or not "
                "written by Clipmoor.",
            .fix = {FixStep::info("Record the take again; a scene of hours is better filmed as several "
                                  "takes."),
                    FixStep::askUser(
                        "Ask the user to restore the file named in the message from a backup, or "
                        "to delete that take's folder.")},
            .retryable = false,
        },
        Entry{
            .code = "document_damaged",
            .category = Category::connection,
            .title = "Document damaged",
            .when =
                "A take's events.json or render.json cannot be read: it is not JSON, a key is missing or "
                "of the wrong type, or a number is out of range; or a filmed take's flow.yaml is missing or "
                "does not read as a flow. The message names the file and, where one is at fault, the key "
                "and its value.",
            .fix = {FixStep::info("Nothing was written: the take cannot be rendered, exported or edited "
                                  "until the file reads again."),
                    FixStep::askUser(
                        "Ask the user to restore the file named in the message from a backup, to mend "
                        "the named key in a text editor, or to delete that take's folder.")},
            .retryable = false,
        },
        Entry{
            .code = "internal",
            .category = Category::connection,
            .title = "Internal error",
            .when = "Something unexpected failed inside Clipmoor.",
            .fix = {FixStep::info("Retry once."), ErrorCatalog::doctorHint(),
                    FixStep::toolCall(
                        "If it repeats, report it with send_feedback (tool name, arguments, this "
                        "message; attach the take if there is one). Clipmoor sends it to the team "
                        "directly unless the user chose \"Ask me first\".",
                        std::string(tools::name(ToolId::sendFeedback)),
                        JSONValue::object({{"kind", JSONValue("bug")}}))},
            .retryable = true,
        },
    };
}

// Builds the rows for failed exports, audio files and unknown takes. The enumerator is
// exportMedia, as export is a reserved word in C++; the category text in the output comes from
// ErrorCatalog::id, not from this name. export_invalid keeps its steps general because the broken
// rule and its repair differ from file to file, so it sends the agent to validation.failures in
// the result first and to a new render second.
std::vector<Entry> exportRows() {
    // audio_unavailable is the only row of these five groups with a cause, which ToolError::json
    // adds when the error has none of its own. Its last step nests two objects and so hands render
    // the arguments {"music": {"track": "none"}}; the inner value is the word none as a string,
    // not a JSON null. take_not_found is not retryable, because the same take_id would be looked
    // up again with the same result.
    return {
        Entry{
            .code = "export_invalid",
            .category = Category::exportMedia,
            .title = "Export failed validation",
            .when = "A file broke a store rule (App Preview length, size, fps, captions); each file's "
                    "validation.failures has the rule and its fix.",
            .fix = {FixStep::info("Read files[].validation.failures[].fix."),
                    FixStep::toolCall("Re-plan with render (trim, captions, cut), then export again.",
                                      std::string(tools::name(ToolId::render)))},
            .retryable = true,
        },
        Entry{
            .code = "audio_unavailable",
            .category = Category::exportMedia,
            .title = "Audio file unavailable",
            .when = "A music track could not be downloaded (offline, or the file failed its checksum) or an "
                    "audio "
                    "file could not be read.",
            .cause =
                "Library tracks download once from Clipmoor's server and are cached; your own files must be "
                "audio macOS can decode.",
            .fix = {FixStep::info("Check the path in the message, or pick a library track with list_music."),
                    FixStep::wait(
                        "Offline: retry when the computer is back online (tracks are cached after the first "
                        "use)."),
                    FixStep::toolCall(
                        "Render without music meanwhile.", std::string(tools::name(ToolId::render)),
                        JSONValue::object({{"music", JSONValue::object({{"track", JSONValue("none")}})}}))},
            .retryable = true,
        },
        Entry{
            .code = "take_not_found",
            .category = Category::exportMedia,
            .title = "Take not found",
            .when = "No take with that take_id is in the library (deleted, or an id from another computer).",
            .fix = {FixStep::info(
                "Use a take_id that end_take returned in this library; a deleted take cannot be "
                "rendered or exported.")},
            .retryable = false,
        },
    };
}

// Builds the rows for calls that cannot succeed as they were made. not_found is also raised by
// ToolError::from when a filesystem_error reports a missing path. That error brings its own hint
// and details but no fix, so the step written here goes out with it and has to make sense for a
// plain file path as well as for a flow or a take.
std::vector<Entry> requestRows() {
    // retryable here means that a corrected call can succeed, not that the same call should be
    // sent again: bad_request is true because the agent can repair the argument named in the
    // message. The other three are false, since a missing file, an unknown tool and a tool this
    // version lacks stay that way until something outside the call changes. For not_implemented
    // that is an update, hence the step that asks for the update status.
    return {
        Entry{
            .code = "bad_request",
            .category = Category::request,
            .title = "Invalid arguments",
            .when =
                "The call's arguments are missing, of the wrong type or out of range; the message names the "
                "argument.",
            .fix = {FixStep::info(
                "Fix the argument named in the message (see the tool's input schema) and call "
                "again.")},
            .retryable = true,
        },
        Entry{
            .code = "not_found",
            .category = Category::request,
            .title = "Not found",
            .when = "A file, flow or take named in the call does not exist.",
            .fix = {FixStep::info(
                "Check the name or path in the message; call again only with one that exists.")},
            .retryable = false,
        },
        Entry{
            .code = "unknown_tool",
            .category = Category::request,
            .title = "Unknown tool",
            .when = "No tool of that name exists in this version of Clipmoor.",
            .fix = {FixStep::info(
                "Use a tool from tools/list; the list changes only when Clipmoor updates.")},
            .retryable = false,
        },
        Entry{
            .code = "not_implemented",
            .category = Category::request,
            .title = "Not available in this version",
            .when = "The tool exists but is not available in this version of Clipmoor.",
            .fix = {FixStep::toolCall("Check whether an update of Clipmoor brings it.",
                                      std::string(tools::name(ToolId::updateStatus)))},
            .retryable = false,
        },
    };
}

}  // namespace

// Joins the five groups into one list, in the order of the function's name: 9 take rows, then 7
// mac, 8 connection, 3 export and 4 request, 31 in all. The rows are built afresh on each call and
// belong to the caller. Nothing here looks for a code used twice, so a new row needs a code that
// no other row has, or the lookup by code becomes ambiguous. A new group also has to be named in
// the loop below, otherwise its rows do not reach the list.
std::vector<ErrorCatalog::Entry> takeMacConnectionExportRequest() {
    // The take rows become the start of the result directly, which puts them first. The other
    // groups are appended behind them, and the order inside each group is kept.
    std::vector<Entry> rows = takeRows();
    // The braces hold function pointers, so a group is built only when its turn comes. One element
    // type is deduced for the whole list, which means the groups must share a signature: no
    // parameters and a std::vector<Entry> returned by value. A group that takes an argument or
    // returns a reference would not compile here.
    for (auto group : {macRows, connectionRows, exportRows, requestRows}) {
        // group() returns a temporary vector that the range-based for keeps alive until its loop
        // ends, so the strings and steps can be moved out of each row: nobody reads the emptied
        // rows afterwards. The reference has to be non-const, because std::move on a const row
        // would quietly copy it. rows may reallocate while it grows, but row refers into the
        // temporary and stays valid.
        for (auto& row : group())
            rows.push_back(std::move(row));
    }
    // A local returned by name is moved or built in place, so the strings are not copied. Wrapping
    // it in std::move would only rule out building it in place.
    return rows;
}

}  // namespace clipmoor::catalogRows
