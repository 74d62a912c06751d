#pragma once
// A scripted app: records what the session forwards and answers with a set result or error.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MCPServer/ToolCaller.h"

namespace clipmoor::testing {

class FakeToolCaller : public ToolCaller {
  public:
    struct Call {
        std::string tool;
        JSONValue arguments;
    };

    std::vector<Call> calls;
    std::vector<std::optional<std::string>> clients;
    // The answer to every call; throws to fail it.
    std::function<JSONValue(const std::string&, const JSONValue&)> answer = [](const std::string&,
                                                                               const JSONValue&) {
        return JSONValue::object({{"ok", true}});
    };

    JSONValue call(const std::string& tool, const JSONValue& arguments) override {
        calls.push_back({tool, arguments});
        return answer(tool, arguments);
    }
    void setClient(const std::optional<std::string>& client) override { clients.push_back(client); }
};

}  // namespace clipmoor::testing
