#pragma once
// A count with its noun, singular for one: "1 step", "3 steps", "0 items".

#include <cstddef>
#include <string>
#include <string_view>

namespace clipmoor {

std::string countText(std::size_t count, std::string_view one, std::string_view many);

}  // namespace clipmoor
