#pragma once

#include <string>

namespace clipmoor::simuuid {

// A random (version 4) UUID in its upper-case hyphenated text form.
std::string make();

}  // namespace clipmoor::simuuid
