#include "MCPServer/HelperRuntime.h"

#include <utility>

namespace clipmoor {

HelperRuntime::HelperRuntime(MCPSession& session, LineReader& reader, Write write)
    : session_(session), reader_(reader), write_(std::move(write)) {}

void HelperRuntime::run() {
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
    if (auto answer = session_.handle(line.bytes))
        write_(*answer);
}

}  // namespace clipmoor
