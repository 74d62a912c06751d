#pragma once
// Reads the top-level text values of a bundle's Contents/Info.plist (XML or binary).

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace clipmoor::infoplist {

// The dictionary's text values by key; none when the file is missing, too large, not a property
// list, or its top level is not a dictionary. Values of other types are left out.
std::optional<std::map<std::string, std::string>> readTextValues(const std::filesystem::path& bundle);

}  // namespace clipmoor::infoplist
