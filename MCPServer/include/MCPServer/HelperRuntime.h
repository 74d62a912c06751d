#pragma once
// The serving loop of clipmoor-mcp: one line at a time from the reader to the session, and each
// answer out as one line, strictly in arrival order.

#include <functional>
#include <string>

#include "MCPServer/LineReader.h"
#include "MCPServer/MCPSession.h"

namespace clipmoor {

class HelperRuntime {
  public:
    // Emits one output line (the callback adds the line break).
    using Write = std::function<void(const std::string&)>;

    // The session and the reader must outlive the runtime.
    HelperRuntime(MCPSession& session, LineReader& reader, Write write);

    // Serves until end of input.
    void run();
    void handle(const LineReader::Line& line);

  private:
    MCPSession& session_;
    LineReader& reader_;
    Write write_;
};

}  // namespace clipmoor
