#pragma once
// Seconds as the media tools report them to an agent: one decimal, halves away from zero.

#include <cmath>

namespace clipmoor {

inline double secondsInTenths(double ms) {
    return std::round(ms / 100) / 10;
}

}  // namespace clipmoor
