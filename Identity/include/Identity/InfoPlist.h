#pragma once
// Reads the top-level text values of a property list (XML or binary): a bundle's Contents/Info.plist,
// or the flat Info.plist at the top of an iOS app bundle.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace clipmoor::infoplist {

// The dictionary's text values by key; none when the file is missing, too large, not a property
// list, or its top level is not a dictionary. Values of other types are left out.
std::optional<std::map<std::string, std::string>> readTextValues(const std::filesystem::path& bundle);

// The same for the property-list file itself.
std::optional<std::map<std::string, std::string>> readTextValuesOfFile(const std::filesystem::path& file);

}  // namespace clipmoor::infoplist
