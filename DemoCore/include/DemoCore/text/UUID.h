#pragma once
// Random identifiers: version 4 UUIDs in their upper-case hyphenated text form, and the check that
// a text is one (ids that become file names).

#include <string>
#include <string_view>

namespace clipmoor {

std::string randomUUID();
// 8-4-4-4-12 hexadecimal digits, either case, and nothing else.
bool isCanonicalUUID(std::string_view text);

}  // namespace clipmoor
