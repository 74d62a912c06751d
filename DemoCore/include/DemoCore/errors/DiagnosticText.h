#pragma once
// Recognises the failures of outside tools that the user, not the agent, has to fix, and measures
// how far apart two names are.

#include <cstddef>
#include <string_view>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor::DiagnosticText {

bool isDiskFull(std::string_view text);
bool isNetworkFailure(std::string_view text);
// Levenshtein distance over lower-cased user-perceived characters; canonically equivalent
// characters are equal.
std::size_t editDistance(std::string_view a, std::string_view b);
// "disk_full", with the last 300 characters of the text in the hint.
ToolError diskFullError(std::string_view text);

}  // namespace clipmoor::DiagnosticText
