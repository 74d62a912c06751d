/*
 * Receives the studio's tool calls and runs them one at a time on a shared session and take.
 * handle waits at the gate, checks the folder and the ownership, then dispatch probes folder
 * access, decodes the arguments and picks the method. A failure may be noted in the running take
 * and goes back as a ToolError. session_ and take_ belong to whoever holds the gate; status reads
 * copies guarded by stateMutex_ instead, so it does not wait for a long call.
 */
#include "FlowEngine/Studio.h"

#include <algorithm>
#include <array>

#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/tools/ToolNames.h"
#include "NotBuilt.h"

namespace clipmoor {
namespace {

// These lists decide how a tool is treated. A new tool has to be entered in each list that should
// cover it: a missing entry raises no error, the lookup just answers false.
constexpr std::array sessionTools{
    ToolId::prepareIOS, ToolId::prepareMacOS, ToolId::launchApp, ToolId::observe,
    ToolId::screenshot, ToolId::startTake,    ToolId::endTake,   ToolId::replayFlow,
    ToolId::retake,     ToolId::tap,          ToolId::typeText,  ToolId::swipe,
    ToolId::scroll,     ToolId::press,        ToolId::waitFor,   ToolId::mark};
constexpr std::array replacingTools{ToolId::prepareIOS, ToolId::prepareMacOS, ToolId::replayFlow,
                                    ToolId::retake};
constexpr std::array inputActions{ToolId::tap, ToolId::typeText, ToolId::swipe, ToolId::scroll,
                                  ToolId::press};
// The input actions plus wait_for and mark. dispatch sends these names to perform before it
// reaches its switch.
constexpr std::array actionTools{ToolId::tap,   ToolId::typeText, ToolId::swipe, ToolId::scroll,
                                 ToolId::press, ToolId::waitFor,  ToolId::mark};
// Tools for which checkFolderAccess probes the caller's folder; the next list does the same for
// the library folder, and a tool may stand in both.
constexpr std::array directoryProbes{ToolId::listTargets, ToolId::prepareIOS, ToolId::prepareMacOS,
                                     ToolId::replayFlow,  ToolId::retake,     ToolId::doctor};
constexpr std::array libraryProbes{ToolId::prepareIOS, ToolId::prepareMacOS, ToolId::startTake,
                                   ToolId::endTake,    ToolId::saveFlow,     ToolId::replayFlow,
                                   ToolId::retake};
// Failures of these codes during a take are the take's own trouble, noted once per message.
constexpr std::array recordedCodes{"driver", "timeout", "command_failed", "internal", "recorder_failed"};

// Whether the wire name is one of the tools (a name that is no tool is in no list).
template <std::size_t N>
bool among(const std::array<ToolId, N>& ids, std::string_view name) {
    const std::optional<ToolId> id = tools::named(name);
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

}  // namespace

bool Studio::isInputAction(std::string_view tool) {
    return among(inputActions, tool);
}

bool Studio::isSessionTool(std::string_view tool) {
    return among(sessionTools, tool);
}

bool Studio::isReplacingTool(std::string_view tool) {
    return among(replacingTools, tool);
}

// library_ is built from settings_, since d.settings has been moved from by then. Members are
// initialised in the order of their declaration, so settings_ has to be declared before library_.
Studio::Studio(Dependencies d)
    : settings_(std::move(d.settings)),
      drivers_(std::move(d.drivers)),
      ownership_(std::move(d.ownership)),
      clock_(d.clock),
      folders_(d.folders),
      home_(std::move(d.home)),
      doctor_(std::move(d.doctor)),
      environment_(std::move(d.environment)),
      log_(std::move(d.log)),
      library_(settings_.libraryRoot) {}

JSONValue Studio::handle(const std::string& tool, const JSONValue& arguments,
                         const std::optional<std::string>& cwd, const std::optional<StudioCaller>& caller) {
    // Declared outside the try block, so the gate is still held while the catch block writes to
    // the take.
    SerialGate::Ticket ticket = gate_.acquire();
    try {
        std::filesystem::path directory = home_;
        if (cwd) {
            directory = *cwd;
            // A relative folder would be read against the app's own working directory.
            if (!directory.is_absolute())
                throw ToolError(std::string(codes::badRequest),
                                "The working directory must be an absolute path, not \"" + *cwd + "\".");
        }
        bool takeOver = false;
        // Read here, ahead of the tool's own decoding, because the ownership check needs it. A
        // missing flag, or one that is no boolean, counts as false.
        if (const JSONValue* flag = arguments.asObject() ? arguments.get("take_over") : nullptr)
            takeOver = flag->boolValue().value_or(false);
        // Comes before dispatch, so a refused caller changes neither session nor take. noteCall
        // below is reached just by calls that succeeded.
        checkOwnership(tool, caller, takeOver);
        JSONValue result = dispatch(tool, arguments, directory, caller);
        noteCall(tool, caller);
        return result;
    } catch (...) {
        ToolError error = ToolError::fromCurrentException();
        recordFailure(tool, error);
        throw error;
    }
}

JSONValue Studio::dispatch(const std::string& tool, const JSONValue& arguments,
                           const std::filesystem::path& directory,
                           const std::optional<StudioCaller>& caller) {
    // Probed before the arguments are decoded, so a refused folder is reported ahead of bad
    // arguments.
    checkFolderAccess(tool, directory);
    if (among(actionTools, tool))
        return perform(tool, decodeArguments<ActionArgs>(arguments));
    const std::optional<ToolId> id = tools::named(tool);
    switch (id ? *id : ToolId::importVideo) {  // import_video is not the studio's: unknown here too
        case ToolId::doctor:
            // A doctor function handed in with the dependencies takes the place of the built-in
            // report.
            if (doctor_)
                return doctor_(arguments, directory.string());
            return DoctorReport{doctor(arguments, directory.string())}.json();
        case ToolId::listTargets:
            return listTargets(arguments, directory, caller);
        case ToolId::prepareIOS:
            return prepare(decodeArguments<PrepareIOS>(arguments), directory);
        case ToolId::prepareMacOS:
            return prepare(decodeArguments<PrepareMac>(arguments), directory);
        case ToolId::launchApp:
            return launchApp(decodeArguments<SessionArgs>(arguments));
        case ToolId::observe:
            return observe(decodeArguments<SessionArgs>(arguments));
        case ToolId::screenshot:
            return screenshot(decodeArguments<SessionArgs>(arguments));
        case ToolId::startTake:
            return startTake(decodeArguments<SessionArgs>(arguments));
        case ToolId::endTake:
            return endTake(decodeArguments<SessionArgs>(arguments));
        case ToolId::saveFlow:
            return saveFlow(decodeArguments<FlowArgs>(arguments));
        case ToolId::replayFlow:
            return replayFlow(decodeArguments<FlowArgs>(arguments), directory);
        case ToolId::retake:
            return retake(decodeArguments<FlowArgs>(arguments), directory);
        default:
            // The media, import and app tools (and names that are no tool) are answered elsewhere.
            throw ToolError(std::string(codes::unknownTool),
                            "Clipmoor does not implement " + excerpt(tool) + ".");
    }
}

// Collects the folders a tool will touch and throws the first refusal. For prepare_ios these are
// the caller's folder, the library and the derived data folder, in this order. Without a folder
// checker nothing is probed.
void Studio::checkFolderAccess(const std::string& tool, const std::filesystem::path& directory) {
    if (!folders_)
        return;
    std::vector<std::filesystem::path> folders;
    if (among(directoryProbes, tool))
        folders.push_back(directory);
    if (among(libraryProbes, tool))
        folders.push_back(settings_.libraryRoot);
    if (tools::named(tool) == ToolId::prepareIOS)
        folders.push_back(settings_.derivedDataRoot);
    for (const std::filesystem::path& folder : folders) {
        if (std::optional<ToolError> refused = folders_->check(folder.string(), FolderAccess::callerTimeout))
            throw *refused;
    }
}

// The issue's text holds the tool and the error code, not the error's own message. So a tap that
// times out twice leaves one issue, while a tap and a swipe that both time out leave two. Codes
// outside recordedCodes, such as a bad request, leave the take unmarked.
void Studio::recordFailure(const std::string& tool, const ToolError& error) {
    if (!take_)
        return;
    bool recorded = false;
    for (const char* code : recordedCodes)
        recorded = recorded || error.code == code;
    if (!recorded)
        return;
    TakeIssue issue{"tool_failed", tool + " failed during the take: " + error.code, std::nullopt};
    for (const TakeIssue& existing : take_->builder.issues) {
        if (existing == issue)
            return;
    }
    take_->builder.issues.push_back(std::move(issue));
}

// The reference points into session_ and is good until setSession replaces it; copy what has to
// outlive that.
const StudioSession& Studio::requireSession() const {
    if (!session_)
        throw ToolError("not_prepared", "No app is prepared: call prepare_ios or prepare_macos first.");
    return *session_;
}

void Studio::shutdown() noexcept {
    // Has to come before the gate: a call that sits in sleep holds the gate, and the stop request
    // ends its wait so that acquire below can get its turn.
    stops_.request_stop();
    SerialGate::Ticket ticket = gate_.acquire();
    if (take_) {
        try {
            // The recorder is stopped while the session's driver is still open; the driver is
            // closed further down.
            take_->recorder->stop();
        } catch (...) {
            // The take is dropped either way; its movie is not kept.
        }
        setTake(std::nullopt);
    }
    // A finished take still waiting for its documents gets a last try.
    if (unwritten_) {
        try {
            writeTakeFiles();
        } catch (...) {
            // Its movie stays in the take folder.
        }
        unwritten_.reset();
    }
    if (session_)
        session_->driver->close();
    setSession(std::nullopt);
    setOwner(std::nullopt);
    // Comes after the driver is closed and the session dropped, so no session is left using a
    // device that is shut down.
    drivers_->shutDownOwnDevices(settings_);
    // Calls after the shut-down may wait again.
    stops_ = std::stop_source();
}

// Answers from reported_ without passing the gate, so it can be asked while another call is
// running. setSession and setTake keep these copies up to date.
JSONValue Studio::status() const {
    std::lock_guard lock(stateMutex_);
    return JSONValue::object({{"session", JSONValue(reported_.sessionId)},
                              {"app", JSONValue(reported_.appName)},
                              {"take", JSONValue(reported_.takeId)}});
}

// Uses the monotonic clock, so setting the wall clock does not shift the times in a take.
std::uint64_t Studio::hostNow() const {
    return static_cast<std::uint64_t>(clock_.monotonic().count());
}

// A stopped sleep throws instead of returning, which unwinds the running call and frees the gate
// for shutdown.
void Studio::sleep(Seconds duration) {
    if (!clock_.sleep(duration, stops_.get_token()))
        throw ToolError(std::string(codes::internal), "The wait was stopped: Clipmoor is shutting down.");
}

// The id and the app name are fetched first: the session is moved away afterwards, and the driver
// is asked outside the lock so that status does not wait for it. session_ must be changed through
// this method, or status would report an old session.
void Studio::setSession(std::optional<StudioSession> session) {
    std::optional<std::string> id, app;
    if (session) {
        id = session->id;
        app = session->driver->appName();
    }
    session_ = std::move(session);
    std::lock_guard lock(stateMutex_);
    reported_.sessionId = std::move(id);
    reported_.appName = std::move(app);
}

void Studio::setTake(std::optional<ActiveTake> take) {
    // Read before the move on the next line empties `take`.
    std::optional<std::string> id = take ? std::optional<std::string>(take->builder.takeId) : std::nullopt;
    take_ = std::move(take);
    std::lock_guard lock(stateMutex_);
    reported_.takeId = std::move(id);
}

// owner_ has no second copy as session and take do; the lock guards the value itself, and
// currentOwner returns a copy of it.
void Studio::setOwner(std::optional<SessionOwner> owner) {
    std::lock_guard lock(stateMutex_);
    owner_ = std::move(owner);
}

std::optional<SessionOwner> Studio::currentOwner() const {
    std::lock_guard lock(stateMutex_);
    return owner_;
}

}  // namespace clipmoor
