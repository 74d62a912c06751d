#pragma once
// Brings synthesised samples to a loudness: a gain, then the mix's look-ahead peak limiter held a
// margin below the wanted true peak (the AAC encoder overshoots a little), repeated until the
// measured loudness is within 0.05 LU of the target.

#include <vector>

#include "Soundtrack/LoudnessMeter.h"

namespace clipmoor::music_maker {

// Interleaved stereo at 48 kHz, replaced by the levelled samples (same length). Returns their
// measurement.
LoudnessMeter::Result level(std::vector<float>& samples, double targetLufs, double truePeakDb);

}  // namespace clipmoor::music_maker
