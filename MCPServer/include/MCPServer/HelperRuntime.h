#pragma once
// The serving loop of clipmoor-mcp: one line at a time from the reader to the session, and each
// answer out as one line, strictly in arrival order. Before each request (never before a
// notification) it checks whether the app bundle it came from now holds another build and, if so,
// hands the session over to the new copy of the executable.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "Identity/AppIdentity.h"
#include "MCPServer/HelperIdentity.h"
#include "MCPServer/LineReader.h"
#include "MCPServer/MCPSession.h"
#include "MCPServer/ResumeState.h"

namespace clipmoor {

class HelperRuntime {
  public:
    // Emits one output line (the callback adds the line break).
    using Write = std::function<void(const std::string&)>;

    struct Handover {
        HelperIdentity identity;
        // The state this process was handed, if it was started by a hand-over.
        std::optional<ResumeState> resume;
        // How long a request waits for a bundle whose version cannot be read, and how often it looks.
        std::chrono::duration<double> waitForBundle = std::chrono::seconds(20);
        std::chrono::duration<double> pollInterval = std::chrono::milliseconds(500);
        std::function<void(std::chrono::duration<double>)> sleep;
        // Replaces the process (Reexec::exec in the program); returns when that did not happen.
        std::function<void(const ResumeState&)> exec;
        // Where the "switching" line goes (standard error in the program).
        std::function<void(const std::string&)> log;
    };

    // The session and the reader must outlive the runtime. Without a hand-over the runtime never
    // checks the bundle.
    HelperRuntime(MCPSession& session, LineReader& reader, Write write,
                  std::optional<Handover> handover = std::nullopt);

    // Answers a handed-over pending request first (and tells an initialised client when the tool
    // list changed), then serves until end of input.
    void run();
    void handle(const LineReader::Line& line);

    // The server's own environment checks, for the doctor when the app cannot answer: the process
    // runner, this system's version, the applications folders (CLIPMOOR_APPLICATIONS_DIR, as for the
    // install location, or /Applications; then ~/Applications), the home folder's volume, the
    // statvfs reader and the health probe.
    static EnvironmentChecks makeEnvironmentChecks(const EnvironmentMap& environment);

    // The version of a replaced bundle, or none (same build, nothing to compare, or still
    // unreadable when the wait ends).
    std::optional<BundleVersion> waitForReplacedBundle();

  private:
    MCPSession& session_;
    LineReader& reader_;
    Write write_;
    std::optional<Handover> handover_;
};

}  // namespace clipmoor
