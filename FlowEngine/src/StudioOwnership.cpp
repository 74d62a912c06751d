/*
 * Keeps two agents from driving one app session by remembering which process owns it.
 * checkOwnership either returns, which lets the call go on, or throws the session_busy error that
 * busyError builds. noteCall then sets or clears the owner from the session as it stands, and
 * noteActivity moves the owner's last call time forward. The idle time measured from that moment
 * lets a claim lapse, except while a take is running.
 */
#include <cmath>

#include "DemoCore/tools/ToolNames.h"
#include "FlowEngine/Studio.h"

namespace clipmoor {
namespace {

double secondsBetween(std::chrono::nanoseconds from, std::chrono::nanoseconds to) {
    return std::chrono::duration<double>(to - from).count();
}

// The same process: the pid, and the start time when both sides know it.
bool sameProcess(const SessionOwner& owner, const StudioCaller& caller,
                 const std::optional<std::uint64_t>& started) {
    if (owner.caller.pid != caller.pid)
        return false;
    // An unknown start time on either side counts as a match, so the pid decides alone. With both
    // known, pid 812 started at 100 and pid 812 started at 900 are different processes, which
    // catches a pid the system has reused.
    return !owner.started || !started || *owner.started == *started;
}

}  // namespace

void Studio::checkOwnership(const std::string& tool, const std::optional<StudioCaller>& caller,
                            bool takeOver) {
    if (!caller || !isSessionTool(tool))
        return;
    const std::optional<SessionOwner> owner = currentOwner();
    if (!owner)
        return;
    const std::optional<std::uint64_t> started =
        ownership_.startTime ? ownership_.startTime(caller->pid) : std::nullopt;
    if (sameProcess(*owner, *caller, started))
        return;
    // An owner with neither a session nor a take has nothing another agent could disturb.
    if (!session_ && !take_)
        return;
    // Without an isAlive hook the owner counts as gone and the call goes on. The recorded start
    // time is passed with the pid so that the hook can tell the owner from a later process with
    // the same pid.
    if (!ownership_.isAlive || !ownership_.isAlive(ProcessIdentity{owner->caller.pid, owner->started}))
        return;
    const double idle = secondsBetween(owner->lastCall, clock_.elapsed());
    const bool idleEnough = idle >= ownership_.idleLimit.count();
    // Reaching the idle limit frees a session by itself, but not while a take exists: then
    // take_over is needed as well.
    if (!take_ && idleEnough)
        return;
    // Without a take idleEnough is false by now, so take_over works at once; with a take it works
    // only after the idle limit. A tool that does not replace the session cannot take it over.
    if (takeOver && isReplacingTool(tool) && (!take_ || idleEnough)) {
        if (take_) {
            try {
                // Stopped before setTake drops the take, while the recorder can still be reached
                // through it.
                take_->recorder->stop();
            } catch (...) {
                // The other agent's take is dropped whatever its recorder says.
            }
            setTake(std::nullopt);
        }
        setOwner(std::nullopt);
        return;
    }
    throw busyError(tool, *owner, idle);
}

ToolError Studio::busyError(const std::string& tool, const SessionOwner& owner, double idle) const {
    const bool recording = take_.has_value();
    const bool replacing = isReplacingTool(tool);
    const std::optional<std::string>& client = owner.caller.client;
    const auto idleWhole = static_cast<std::int64_t>(std::llround(idle));
    std::optional<std::string> appName, sessionId;
    if (session_) {
        appName = session_->driver->appName();
        sessionId = session_->id;
    }
    const std::string who = client ? "Another agent (" + *client + ")" : "Another agent";
    const std::string app = session_ ? *appName + " (session " + *sessionId + ")" : "an app";
    std::string hint = who + " is using Clipmoor on this computer: it prepared " + app +
                       " and last called a tool " + std::to_string(idleWhole) + " s ago" +
                       (recording ? ", and a take is recording" : "") + ". " + tool + " would " +
                       (replacing ? "quit" : "drive") + " its app.";

    std::int64_t retryAfterMs = 30000;
    if (!recording) {
        // The time left until the idle limit, held between 5 and 60 s. With a limit of 600 s, 590
        // s idle gives 10000 ms, and 100 s idle gives 500000, cut to 60000. The inner clamp keeps
        // the cast to an integer in range, and a value that is not finite becomes 0 and so 5000.
        const double left = (ownership_.idleLimit.count() - idle) * 1000.0;
        retryAfterMs = std::clamp<std::int64_t>(
            std::isfinite(left) ? static_cast<std::int64_t>(std::clamp(left, -1e15, 1e15)) : 0, 5000, 60000);
    }
    const auto minutes = static_cast<std::int64_t>(std::floor(ownership_.idleLimit.count() / 60.0));
    std::vector<FixStep> fix{
        FixStep::wait("Wait for the other agent to finish, then retry. Its session frees itself "
                      "when its MCP server exits or after " +
                      std::to_string(minutes) + " minutes without a call.")};
    // Offered only where checkOwnership would accept take_over straight away: a replacing tool and
    // no take.
    if (replacing && !recording) {
        fix.push_back(
            FixStep::toolCall("If the other agent is done or stuck (ask the user when unsure), repeat this "
                              "call with take_over: true. That quits its app.",
                              tool, JSONValue::object({{"take_over", true}})));
    }
    fix.push_back(FixStep::info(
        "Clipmoor drives one app at a time on a computer. Render, export and storyboard of your "
        "own takes keep working meanwhile."));
    JSONValue details = JSONValue::object({{"other_client", JSONValue(client)},
                                           {"app", JSONValue(appName)},
                                           {"session_id", JSONValue(sessionId)},
                                           {"idle_s", JSONValue(idleWhole)},
                                           {"take_running", JSONValue(recording)}});
    return ToolError("session_busy", std::move(hint),
                     ToolError::Advice{.fix = std::move(fix),
                                       .retryable = true,
                                       .retryAfterMs = retryAfterMs,
                                       .details = std::move(details)});
}

void Studio::noteCall(const std::string& tool, const std::optional<StudioCaller>& caller) {
    if (!isSessionTool(tool))
        return;
    // The session is read as it is now, so this has to run after the tool has made or ended it.
    if (!session_) {
        setOwner(std::nullopt);
        return;
    }
    if (caller) {
        std::optional<std::uint64_t> started =
            ownership_.startTime ? ownership_.startTime(caller->pid) : std::nullopt;
        // The latest identified caller becomes the owner, even if another process prepared the
        // session. An anonymous call changes the owner only when it prepares an app, since the old
        // owner's claim does not cover the new session.
        setOwner(SessionOwner{*caller, started, clock_.elapsed()});
    } else if (const auto id = tools::named(tool); id == ToolId::prepareIOS || id == ToolId::prepareMacOS) {
        setOwner(std::nullopt);
    }
}

void Studio::noteActivity(const std::optional<StudioCaller>& caller) {
    if (!caller)
        return;
    const std::chrono::nanoseconds now = clock_.elapsed();
    // The owner is changed in place here, so the test and the write share one lock.
    std::lock_guard lock(stateMutex_);
    // The pid alone: the start time is read when a call is checked, not on every routed call.
    if (owner_ && owner_->caller.pid == caller->pid)
        owner_->lastCall = now;
}

JSONValue Studio::ownerSummary(const std::optional<StudioCaller>& caller) const {
    const std::optional<SessionOwner> owner = currentOwner();
    if (!owner)
        return JSONValue();
    // Keeps a negative difference from being reported as idle time.
    const double idle = std::max(0.0, secondsBetween(owner->lastCall, clock_.elapsed()));
    return JSONValue::object({{"client", JSONValue(owner->caller.client)},
                              {"idle_s", JSONValue(static_cast<std::int64_t>(std::llround(idle)))},
                              {"yours", JSONValue(caller && caller->pid == owner->caller.pid)}});
}

}  // namespace clipmoor
