#pragma once

#include <string>
#include <string_view>

namespace clipmoor::captions {

// Shared by caption cues and card sprites.
// The text without Unicode white space and line breaks at either end; bytes that are not UTF-8 stay.
std::string trimmed(std::string_view text);

}  // namespace clipmoor::captions
