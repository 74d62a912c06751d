#pragma once
// Hash mixing for the records' std::hash specialisations.

#include <cstddef>
#include <functional>
#include <optional>

namespace clipmoor::detail {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// -0 and +0 compare equal, so they must hash alike.
inline std::size_t hashDouble(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

template <class T>
std::size_t hashOptional(const std::optional<T>& value) {
    return value ? std::hash<T>{}(*value) ^ 0x51ULL : 0;
}

}  // namespace clipmoor::detail
