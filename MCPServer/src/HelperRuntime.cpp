/*
 * Runs the helper's main loop: it reads lines, passes them to the session and writes the answers.
 * With a hand-over configured, each request first checks whether the app bundle was replaced; if
 * so, the unanswered request and the bytes read after it go to the new executable. The process
 * started that way answers the pending request first, then carries on with the client's stream.
 */
#include "MCPServer/HelperRuntime.h"

#include <filesystem>
#include <utility>

#include "MCPServer/ToolCatalog.h"

namespace clipmoor {

HelperRuntime::HelperRuntime(MCPSession& session, LineReader& reader, Write write,
                             std::optional<Handover> handover)
    : session_(session), reader_(reader), write_(std::move(write)), handover_(std::move(handover)) {}

// An empty CLIPMOOR_APPLICATIONS_DIR counts as unset and falls back to /Applications.
EnvironmentChecks HelperRuntime::makeEnvironmentChecks(const EnvironmentMap& environment) {
    const std::filesystem::path home = homeDirectory(environment);
    auto applications = environment.find("CLIPMOOR_APPLICATIONS_DIR");
    std::string systemApplications = applications != environment.end() && !applications->second.empty()
                                         ? applications->second
                                         : std::string("/Applications");
    return EnvironmentChecks(EnvironmentChecks::defaultRun, HostSystem::current().version,
                             {std::move(systemApplications), (home / "Applications").string()},
                             {home.string()});
}

void HelperRuntime::run() {
    if (handover_ && handover_->resume) {
        const ResumeState& resume = *handover_->resume;
        // The request that triggered the hand-over; the bundle was checked before it already.
        if (resume.pending) {
            if (auto answer = session_.handle(*resume.pending))
                write_(*answer);
        }
        // A client that listed the tools before the switch would keep the old list. An
        // uninitialized client gets no notice, since it has yet to start the session.
        if (resume.initialized && resume.catalogHash != ToolCatalog::hash())
            write_(R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
    }
    while (auto line = reader_.readLine())
        handle(*line);
}

void HelperRuntime::handle(const LineReader::Line& line) {
    if (line.tooLong) {
        // The line is gone, so its id is unknown: answered like any other unreadable line.
        write_(MCPSession::errorResponse(
                   nullptr, MCPSession::parseErrorCode,
                   "parse error: line longer than " + std::to_string(reader_.maximumLineBytes()) + " bytes")
                   .encode());
        return;
    }
    // Notifications and unreadable lines skip the check, so they neither wait for a bundle nor
    // cause a switch.
    if (handover_ && MCPSession::isRequest(line.bytes)) {
        if (auto version = waitForReplacedBundle()) {
            const std::optional<ResumeState>& resume = handover_->resume;
            // readLine() has already taken this line out of the buffer, so line and buffer
            // together hold all unhandled input, without overlap.
            ResumeState state{line.bytes,
                              reader_.buffer(),
                              session_.initialized(),
                              ToolCatalog::hash(),
                              handover_->identity.build(),
                              resume ? resume->hops + 1 : 1,
                              session_.client()};
            handover_->log("clipmoor-mcp: Clipmoor was updated to " + version->description() + "; switching");
            // When exec returns, the switch did not happen and this process answers the request
            // below.
            handover_->exec(state);
        }
    }
    if (auto answer = session_.handle(line.bytes))
        write_(*answer);
}

std::optional<BundleVersion> HelperRuntime::waitForReplacedBundle() {
    if (!handover_)
        return std::nullopt;
    std::chrono::duration<double> waited{0};
    for (;;) {
        HelperStaleness staleness = handover_->identity.staleness();
        switch (staleness.kind) {
            case HelperStaleness::Kind::replaced:
                return staleness.version;
            case HelperStaleness::Kind::current:
                return std::nullopt;
            case HelperStaleness::Kind::missing:
                break;
        }
        // The time is the sum of the intervals slept, not a clock reading. With a limit of 1 s and
        // an interval of 0.25 s, a missing bundle is checked five times with four sleeps between.
        if (waited >= handover_->waitForBundle)
            return std::nullopt;
        handover_->sleep(handover_->pollInterval);
        waited += handover_->pollInterval;
    }
}

}  // namespace clipmoor
