#pragma once
// Small builders shared by the catalogue's group files.

#include <string>
#include <vector>

#include "DemoCore/tools/ToolNames.h"
#include "MCPServer/ToolCatalog.h"

namespace clipmoor::ToolCatalog::parts {

// The entry's name, from the one list of tools.
inline std::string nameOf(ToolId tool) {
    return std::string(tools::name(tool));
}

JSONValue booleanSchema(std::string description);
JSONValue numberSchema(std::string description);
// {"type": "array", "items": items, "description": description}
JSONValue arrayOf(JSONValue items, std::string description);
// The schema with a "description" member added.
JSONValue described(const JSONValue& schema, std::string description);

std::vector<Tool> buildSetupTools();
std::vector<Tool> buildActionTools();
std::vector<Tool> buildTakeTools();
std::vector<Tool> buildMediaTools();

}  // namespace clipmoor::ToolCatalog::parts
