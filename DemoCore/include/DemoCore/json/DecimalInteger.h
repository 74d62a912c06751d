#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace clipmoor {

// An optional sign followed by ASCII decimal digits and nothing else, within the signed 64-bit
// range (build numbers, versions in logs).
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

}  // namespace clipmoor
