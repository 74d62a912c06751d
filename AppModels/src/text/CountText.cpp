/*
 * Joins a count and its noun, with the singular for exactly 1, so 0 takes the plural.
 */
#include "AppModels/text/CountText.h"

namespace clipmoor {

std::string countText(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace clipmoor
