#pragma once
// The fixed list of tools that clipmoor-mcp offers: name, the description the agent reads and the
// JSON Schema of the arguments. Constant data, built once on first use (thread-safe), served by
// tools/list, --print-tools and the name check of tools/call. The server never validates arguments
// against these schemas: the app decodes and checks them itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor::ToolCatalog {

struct Tool {
    std::string name;
    std::string description;
    JSONValue inputSchema;

    friend bool operator==(const Tool&, const Tool&) = default;
};

using Properties = JSONValue::Object;

// The server name reported in serverInfo.
inline constexpr std::string_view serverName = "clipmoor";

// The four groups in catalogue order; `all` is their concatenation (26 tools).
const std::vector<Tool>& setupTools();
const std::vector<Tool>& actionTools();
const std::vector<Tool>& takeTools();
const std::vector<Tool>& mediaTools();
const std::vector<Tool>& all();

// One object per tool with exactly "name", "description" and "inputSchema", in catalogue order.
const JSONValue& json();
// StableHash::hex of the compact text of `json()`; an updated server compares it after a hand-over.
const std::string& hash();
// Exact, case-sensitive lookup.
const Tool* tool(std::string_view name);
const std::vector<std::string>& names();

// Shared property schemas.
const Properties& selectorProperties();
// The value of a `target` property: the selector properties, none required, no description.
JSONValue selectorObject();
const JSONValue& captionProperty();
const JSONValue& zoomProperty();
const JSONValue& sessionProperty();
const JSONValue& takeOverProperty();

// Schema builders.
// {"type": "object", "properties", "required" (also when empty), "additionalProperties": false}
JSONValue objectSchema(Properties properties, const std::vector<std::string>& required);
JSONValue stringSchema(std::string description,
                       const std::optional<std::vector<std::string>>& allowed = std::nullopt);
JSONValue integerSchema(std::string description, std::optional<std::int64_t> minimum = std::nullopt);
// An array of strings.
JSONValue arraySchema(std::string description);
// An array of exactly `count` numbers.
JSONValue numberArraySchema(std::string description, int count);
// An object mapping any key to a string.
JSONValue mapSchema(std::string description);
// The caption-style and card objects of `render`, with the given description.
JSONValue captionStyleSchema(std::string description);
JSONValue cardSchema(std::string description);

}  // namespace clipmoor::ToolCatalog
