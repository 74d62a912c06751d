// Any input bytes, read as the server reads standard input: every line gives at most one output
// line, and an answer carries exactly the id of its request (null for text that is not JSON).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/text/UnicodeText.h"
#include "MCPServer/HelperRuntime.h"
#include "MCPServer/LineReader.h"
#include "MCPServer/MCPSession.h"
#include "MCPServer/ToolCaller.h"

namespace {

using clipmoor::JSONValue;

// Echoes the arguments, so that whatever the input holds travels back through a tool result.
class EchoApp final : public clipmoor::ToolCaller {
  public:
    JSONValue call(const std::string& tool, const JSONValue& arguments) override {
        return JSONValue::object({{"tool", tool}, {"arguments", arguments}});
    }
    void setClient(const std::optional<std::string>&) override {}
};

// The echo app always answers, so the doctor never falls back to these.
clipmoor::EnvironmentChecks noChecks() {
    return clipmoor::EnvironmentChecks(
        [](const std::string&, const std::vector<std::string>&, double) { return std::nullopt; }, {}, {}, {},
        [](const std::string&) { return std::nullopt; }, std::nullopt);
}

// The id an answer to this line must carry: the request's own, null for text that is not UTF-8
// JSON, none when the line must get no answer at all (notifications, batches, bare values).
std::optional<JSONValue> expectedId(std::string_view line, bool& mustAnswer) {
    mustAnswer = false;
    if (!clipmoor::unicode::isValidUTF8(line))
        return JSONValue();
    try {
        JSONValue message = JSONValue::parse(line);
        const JSONValue* id = message.get("id");
        mustAnswer = id && !id->isNull();
        return mustAnswer ? std::optional<JSONValue>(*id) : std::nullopt;
    } catch (const clipmoor::JSONDecodingError&) {
        return JSONValue();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input must fit the pipe's buffer, as the writer runs before the reader.
    if (size > 60000)
        return 0;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    if (size > 0 && ::write(ends[1], data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(ends[1]);

    EchoApp app;
    clipmoor::MCPSession session(app, noChecks(), {});
    clipmoor::LineReader reader(ends[0], {}, 4096);
    std::vector<std::string> output;
    clipmoor::HelperRuntime runtime(session, reader,
                                    [&output](const std::string& line) { output.push_back(line); });
    while (auto line = reader.readLine()) {
        std::size_t before = output.size();
        runtime.handle(*line);
        std::size_t written = output.size() - before;
        if (written > 1)
            std::abort();
        bool mustAnswer = false;
        std::optional<JSONValue> expected =
            line->tooLong ? std::optional<JSONValue>(JSONValue()) : expectedId(line->bytes, mustAnswer);
        if (written == 0) {
            if (mustAnswer)
                std::abort();
            continue;
        }
        const std::string& answer = output.back();
        if (answer.find('\n') != std::string::npos || !expected)
            std::abort();
        const JSONValue response = JSONValue::parse(answer);
        const JSONValue* id = response.get("id");
        if (!id || id->encode() != expected->encode())
            std::abort();
    }
    ::close(ends[0]);
    return 0;
}
