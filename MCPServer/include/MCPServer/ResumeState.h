#pragma once
// The hand-over to an updated copy of clipmoor-mcp: what the running process passes to the new
// executable so that the client's session carries on (the request being answered, the input
// already read, whether the client initialised and its label, the catalogue's hash), and the
// replacement of the process image itself.
//
// The state travels in one environment variable: its JSON (leftover bytes in base64) encoded in
// base64 again, so that any bytes survive the environment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCPServer/HelperIdentity.h"

namespace clipmoor {

struct ResumeState {
    static constexpr std::string_view environmentName = "CLIPMOOR_MCP_RESUME";

    std::optional<std::string> pending;  // answered first by the new process
    std::string leftover;                // input bytes read past `pending`
    bool initialized = false;
    std::string catalogHash;
    std::int64_t fromBuild = 0;  // for information only
    std::int64_t hops = 0;       // hand-overs in this chain, this one included
    std::optional<std::string> client;

    // The value of the environment variable; none when the state cannot be encoded.
    std::optional<std::string> environmentText() const;
    // None when the text is not strict base64 or not the record.
    static std::optional<ResumeState> fromEnvironmentText(std::string_view text);

    // Reads the variable of this process and always removes it, so that no program this process
    // starts later inherits it.
    static std::optional<ResumeState> fromEnvironment();

    friend bool operator==(const ResumeState&, const ResumeState&) = default;
};

namespace Reexec {

// A chain follows at most this many updates; later ones are served by the running process.
inline constexpr std::int64_t maximumHops = 2;

// Replaces this process with the executable at `identity.executable`, `arguments` being the
// process's own (the first replaced by that path), the state in the environment. Returns only
// when the hand-over is refused (too many hops, an encoding failure, no executable file there)
// or the execution failed; the latter is reported on standard error and the variable removed
// again. A state too large for the system's limit on a new program's environment fails the
// execution (E2BIG) as a whole: the state is never cut short.
void exec(const HelperIdentity& identity, const ResumeState& state,
          const std::vector<std::string>& arguments);

}  // namespace Reexec

}  // namespace clipmoor
