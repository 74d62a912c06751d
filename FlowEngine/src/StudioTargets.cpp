// Targets and preparation: list_targets, prepare_ios / prepare_macos, launch_app, observe and the
// session check of every session tool.

#include <cmath>

#include "DemoCore/documents/Project.h"
#include "DemoCore/text/Base64.h"
#include "DemoCore/time/Clock.h"
#include "FlowEngine/Studio.h"
#include "ScreenshotImage.h"
#include "SettleLimit.h"

namespace clipmoor {
namespace {

using Seconds = Studio::Seconds;
// Each listed project also costs a scheme lookup, so this limit bounds the work as well as the
// answer.
constexpr std::size_t listedProjects = 12;
constexpr int screenshotSide = 640;

// Serves both the answers and the prefix of session ids. A kind other than macOS reads as "ios".
std::string kindWord(TargetKind kind) {
    return kind == TargetKind::macos ? "macos" : "ios";
}

// "." and ".." removed without looking at the disk.
std::filesystem::path standardised(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    std::string text = normal.string();
    // A trailing slash survives normalising and would leave the path without a last component:
    // "/a/b/../c/" becomes "/a/c/" and then "/a/c". The length check keeps the root "/" from
    // becoming empty.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

}  // namespace

// The gate of the session tools: an omitted id means the current session, a matching id passes,
// and an id from a replaced session is refused. Falling back to the current session instead would
// let one agent drive an app that another one prepared.
StudioSession Studio::session(const std::optional<std::string>& id) const {
    const StudioSession& current = requireSession();
    if (!id || *id == current.id)
        return current;
    const std::string app = current.driver->appName();
    ToolError::Advice advice;
    advice.fix = std::vector<FixStep>{
        FixStep::info("If you prepared again yourself, use session_id " + current.id +
                      " (or omit session_id)."),
        FixStep::info(
            "If another agent is filming on this computer, wait until it is done, then prepare again: "
            "Clipmoor drives one app at a time.")};
    advice.retryable = true;
    // Gives the current id as data too, so a caller need not read it out of the message.
    advice.details = JSONValue::object({{"current_session", JSONValue(current.id)}});
    throw ToolError("not_prepared",
                    "Session " + *id + " is closed; the current session is " + current.id + " (" + app +
                        "). Another prepare replaced it, maybe from another agent on this computer.",
                    std::move(advice));
}

// Needs no session and changes none, so it can be called before the first prepare and during a
// take. Without an `environment_` the project list is simply empty.
JSONValue Studio::listTargets(const JSONValue& arguments, const std::filesystem::path& directory,
                              const std::optional<StudioCaller>& caller) {
    std::filesystem::path root = directory;
    // `get` is asked only when the arguments are an object. A missing `path`, or one that is not
    // text, leaves the caller's folder as the root.
    if (const JSONValue* path = arguments.asObject() ? arguments.get("path") : nullptr) {
        if (std::optional<std::string> text = path->stringValue())
            root = directory / *text;  // an absolute path replaces the folder
    }
    root = standardised(root);
    JSONValue::Array projects;
    std::vector<std::filesystem::path> unsearched;
    if (environment_) {
        // Cut to the limit before the loop, so no schemes are looked up for projects that will not
        // be listed.
        std::vector<StudioEnvironment::FoundProject> found = environment_->searchProjects(root, home_);
        if (found.size() > listedProjects)
            found.resize(listedProjects);
        for (const StudioEnvironment::FoundProject& project : found) {
            JSONValue::Array schemes;
            // A project whose schemes cannot be told is still listed, with an empty list.
            if (std::optional<std::vector<std::string>> names = environment_->schemes(project.path)) {
                for (const std::string& name : *names)
                    schemes.emplace_back(name);
            }
            projects.push_back(JSONValue::object({{"path", JSONValue(project.path)},
                                                  {"kind", JSONValue(project.kind)},
                                                  {"schemes", JSONValue(std::move(schemes))}}));
        }
        unsearched = environment_->unsearchedFolders(root, home_);
    }
    JSONValue sessionValue;
    if (session_) {
        sessionValue = JSONValue::object({{"session_id", JSONValue(session_->id)},
                                          {"app", JSONValue(session_->driver->appName())},
                                          {"kind", JSONValue(kindWord(session_->driver->kind()))},
                                          {"owner", ownerSummary(caller)}});
    }
    JSONValue::Object result{{"searched", JSONValue(root.string())},
                             {"xcode_projects", JSONValue(std::move(projects))},
                             {"inventory", drivers_->inventory(settings_)},
                             {"session", std::move(sessionValue)},
                             {"library", JSONValue(settings_.libraryRoot.string())}};
    if (!unsearched.empty()) {
        std::string names;
        // Only the last part of each path is named, joined as in "Desktop, Documents".
        for (const std::filesystem::path& folder : unsearched)
            names += (names.empty() ? "" : ", ") + folder.filename().string();
        result.emplace(
            "note",
            JSONValue("Not searched (this user may not read them, or they did not answer in time): " + names +
                      ". If the project is in one of them, call list_targets with `path` set "
                      "to its folder."));
    }
    return JSONValue(std::move(result));
}

// Replaces the session. The old one is given up before the new driver is prepared, so a failed
// preparation leaves no session at all and the session tools are refused until another prepare
// succeeds.
JSONValue Studio::prepare(const std::variant<PrepareIOS, PrepareMac>& arguments,
                          const std::filesystem::path& directory) {
    if (take_)
        throw ToolError("take_running", "End the take before preparing another app.");
    // Taken before the old driver closes, so `seconds` covers closing, preparing, launching and
    // settling.
    const std::uint64_t started = hostNow();
    if (session_)
        session_->driver->close();
    // The held screen, its digest and the stuck keyboard describe the old app. Left in place, they
    // would be taken for facts about the new one; start_take, for example, settles only when
    // `screen_` is empty.
    setSession(std::nullopt);
    screen_.reset();
    screenDigest_.clear();
    keyboardStuck_ = false;

    std::shared_ptr<AppDriver> driver;
    std::optional<std::string> projectName;
    if (const PrepareIOS* ios = std::get_if<PrepareIOS>(&arguments)) {
        driver = drivers_->prepareIOS(*ios, directory, settings_);
        projectName = ios->projectName;
    } else {
        const PrepareMac& mac = std::get<PrepareMac>(arguments);
        driver = drivers_->prepareMac(mac, directory, settings_);
        projectName = mac.projectName;
    }
    // The provider may answer with a null pointer; the calls below would dereference it.
    if (!driver)
        throw ToolError(std::string(codes::internal), "The driver provider prepared no app.");
    Project project;
    try {
        // Without a project name from the caller, the app's own name chooses the project.
        project =
            library_.openProject(projectName.value_or(driver->appName()), driver->target(), clock_.now());
    } catch (...) {
        // A driver that never becomes the session's is still released.
        driver->close();
        throw;
    }
    // The counter is shared by both kinds and goes up with each prepared session: after "ios-4" a
    // Mac app gets "macos-5". A stale id therefore does not match the session that replaced it.
    ++sessionCounter_;
    setSession(StudioSession{kindWord(driver->kind()) + "-" + std::to_string(sessionCounter_), driver,
                             project.slug});
    // The session is already set here, so if the launch or the settling throws it stays open and
    // launch_app can try again without another prepare.
    driver->relaunch(true);
    const ScreenState screen = settle(*driver, std::nullopt, settleLimit, std::nullopt);
    // Reported in whole seconds: 12.6 becomes 13.
    const double seconds = Clock::seconds(started, hostNow());
    JSONValue::Object result{
        {"ok", JSONValue(true)},
        {"session_id", JSONValue(session_->id)},
        {"app", JSONValue(driver->appName())},
        {"project", JSONValue(project.slug)},
        {"target", json::encode(driver->target())},
        {"screen_points", JSONValue::array({screen.size.width, screen.size.height})},
        {"seconds", JSONValue(static_cast<std::int64_t>(std::llround(seconds)))},
        {"screen", formattedScreen()},
        {"next",
         JSONValue(
             "Explore briefly, plan 6-8 captioned steps, then launch_app(fresh: true) and start_take.")}};
    const std::vector<std::string> notes = driver->notes();
    if (!notes.empty()) {
        JSONValue::Array list;
        for (const std::string& note : notes)
            list.emplace_back(note);
        result.emplace("notes", JSONValue(std::move(list)));
    }
    // Like the notes, warnings appear in the answer only when there are some.
    std::vector<JSONValue> warnings = firstScreenWarnings(screen);
    if (!warnings.empty())
        result.emplace("warnings", JSONValue(JSONValue::Array(warnings.begin(), warnings.end())));
    return JSONValue(std::move(result));
}

// Restarts the app within the same session, so the session id stays valid. Refused during a take,
// because the restart would end up in the video.
JSONValue Studio::launchApp(const SessionArgs& arguments) {
    const StudioSession current = session(arguments.sessionId);
    if (take_)
        throw ToolError("take_running", "End the take before relaunching the app.");
    // Only an explicit true asks for a fresh start; an omitted `fresh` counts as false.
    const bool fresh = arguments.fresh == true;
    current.driver->relaunch(fresh);
    const ScreenState screen = settle(*current.driver, std::nullopt, settleLimit, std::nullopt);
    JSONValue::Object result{
        {"ok", JSONValue(true)}, {"fresh", JSONValue(fresh)}, {"screen", formattedScreen()}};
    std::vector<JSONValue> warnings = firstScreenWarnings(screen);
    if (!warnings.empty())
        result.emplace("warnings", JSONValue(JSONValue::Array(warnings.begin(), warnings.end())));
    return JSONValue(std::move(result));
}

// Neither settles nor touches the held screen, and is allowed during a take. The picture goes from
// the driver through the PNG encoder to base64, since JSON cannot carry raw bytes.
JSONValue Studio::screenshot(const SessionArgs& arguments) {
    const StudioSession current = session(arguments.sessionId);
    const std::string png = encodeScreenshot(current.driver->screenshot(), screenshotSide);
    return JSONValue::object(
        {{"image", JSONValue::object(
                       {{"data", JSONValue(base64::encode(png))}, {"mime_type", JSONValue("image/png")}})},
         {"note", JSONValue("Points in tools are screen points; this image is downscaled.")}});
}

JSONValue Studio::observe(const SessionArgs& arguments) {
    const StudioSession current = session(arguments.sessionId);
    // The returned state is not needed here: the answer is built by `formattedScreen`, as in
    // prepare and launch_app. The requested depth applies to this call; the other tools here pass
    // none.
    settle(*current.driver, arguments.depth, settleLimit, std::nullopt);
    return formattedScreen();
}

}  // namespace clipmoor
