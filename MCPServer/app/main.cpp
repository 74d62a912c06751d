// clipmoor-mcp: the MCP server an agent's client starts. With --print-errors or --print-tools it
// prints a catalogue as JSON and exits; otherwise it serves JSON-RPC lines on stdin/stdout until
// stdin closes.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "DemoCore/ErrorCatalog.h"
#include "MCPServer/HelperRuntime.h"
#include "MCPServer/LineReader.h"
#include "MCPServer/MCPSession.h"
#include "MCPServer/ToolCaller.h"
#include "MCPServer/ToolCatalog.h"

namespace {

bool hasArgument(int argc, char** argv, std::string_view flag) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == flag)
            return true;
    }
    return false;
}

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int serve() {
    using namespace clipmoor;
    UnreachableApp caller;
    MCPSession session(caller, MCPSession::Options{});
    LineReader reader(0);
    HelperRuntime runtime(session, reader, printLine);
    runtime.run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A client that goes away must not kill the server in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        if (hasArgument(argc, argv, "--print-errors")) {
            printLine(clipmoor::ErrorCatalog::builtIn().json().encode(true));
            return 0;
        }
        if (hasArgument(argc, argv, "--print-tools")) {
            printLine(clipmoor::ToolCatalog::json().encode(true));
            return 0;
        }
        return serve();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipmoor-mcp: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "clipmoor-mcp: unexpected failure\n");
    }
    return 1;
}
