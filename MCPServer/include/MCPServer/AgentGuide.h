#pragma once
// The texts that teach an agent to use Clipmoor: the instructions of every initialize answer, and
// the Markdown guide served both as the resource clipmoor://guide and as the prompt film_demo. They
// name tools, arguments, result fields, codes and defaults, so they change together with the tools.

#include <string>
#include <string_view>

namespace clipmoor::AgentGuide {

// One paragraph of plain ASCII, no line breaks.
std::string_view instructions();
// The Markdown guide: the title, an introduction and nine sections.
const std::string& guide();

}  // namespace clipmoor::AgentGuide
