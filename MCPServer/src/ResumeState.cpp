/*
 * Carries a helper's session across a switch to the updated executable. The state is written as
 * JSON in base64 into an environment variable, and the helper then replaces itself with execv,
 * which keeps the process id and the open descriptors. The new process reads the variable once and
 * removes it. Reexec::exec() returns only when the switch did not happen, and its caller must then
 * go on serving.
 */
#include "MCPServer/ResumeState.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <tuple>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/text/Base64.h"

namespace clipmoor {
namespace {

// The record as it is written: the leftover bytes in base64.
struct WireState {
    std::optional<std::string> pending;
    std::string leftover;
    bool initialized = false;
    std::string catalogHash;
    std::int64_t fromBuild = 0;
    std::int64_t hops = 0;
    std::optional<std::string> client;

    // The key names are shared between two builds of the helper, the one that writes the record
    // and the one that reads it. A changed name or type can make the newer build reject the state.
    static auto jsonFields() {
        return std::tuple{json::field("pending", &WireState::pending),
                          json::field("leftover", &WireState::leftover),
                          json::field("initialized", &WireState::initialized),
                          json::field("catalogHash", &WireState::catalogHash),
                          json::field("fromBuild", &WireState::fromBuild),
                          json::field("hops", &WireState::hops),
                          json::field("client", &WireState::client)};
    }
};

}  // namespace

std::optional<std::string> ResumeState::environmentText() const {
    // The leftover may stop in the middle of a UTF-8 character, which JSON text cannot hold, so it
    // gets a base64 layer of its own.
    WireState wire{pending, base64::encode(leftover), initialized, catalogHash, fromBuild, hops, client};
    try {
        return base64::encode(json::encodeText(wire));
    } catch (const JSONEncodingError&) {
        return std::nullopt;
    }
}

std::optional<ResumeState> ResumeState::fromEnvironmentText(std::string_view text) {
    std::optional<std::string> jsonText = base64::decode(text);
    if (!jsonText)
        return std::nullopt;
    try {
        auto wire = json::decodeText<WireState>(*jsonText);
        std::optional<std::string> leftover = base64::decode(wire.leftover);
        if (!leftover)
            return std::nullopt;
        return ResumeState{std::move(wire.pending),     std::move(*leftover), wire.initialized,
                           std::move(wire.catalogHash), wire.fromBuild,       wire.hops,
                           std::move(wire.client)};
    } catch (const JSONDecodingError&) {
        return std::nullopt;
    }
}

std::optional<ResumeState> ResumeState::fromEnvironment() {
    // The variable is removed even when its text cannot be decoded, so child processes do not
    // inherit it.
    const std::string name(environmentName);
    std::optional<ResumeState> state;
    if (const char* value = std::getenv(name.c_str()))
        state = fromEnvironmentText(value);
    ::unsetenv(name.c_str());
    return state;
}

void Reexec::exec(const HelperIdentity& identity, const ResumeState& state,
                  const std::vector<std::string>& arguments) {
    // The count grows with each hand-over, so a helper that keeps finding a different build cannot
    // restart itself forever.
    if (state.hops > maximumHops)
        return;
    std::optional<std::string> text = state.environmentText();
    if (!text)
        return;
    const std::string path = identity.executable.string();
    std::error_code fileError;
    if (!std::filesystem::is_regular_file(identity.executable, fileError) ||
        ::access(path.c_str(), X_OK) != 0)
        return;

    // execv discards unflushed stdio buffers, and answers still waiting there would be lost.
    std::fflush(stdout);
    const std::string name(ResumeState::environmentName);
    ::setenv(name.c_str(), text->c_str(), 1);
    std::vector<std::string> argv = arguments.empty() ? std::vector<std::string>{path} : arguments;
    // The first argument becomes the path being started, so the new process does not depend on how
    // the old one was called.
    argv.front() = path;
    // These point into the strings of argv, which must not change from here until execv.
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(path.c_str(), pointers.data());

    // Saved first, because the calls below may overwrite errno.
    int error = errno;
    ::unsetenv(name.c_str());
    std::fprintf(stderr, "clipmoor-mcp: could not switch to the updated helper (%d)\n", error);
}

}  // namespace clipmoor
