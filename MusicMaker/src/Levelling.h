#pragma once
// Brings synthesised samples to a loudness: a gain, then a soft ceiling that rounds off the peaks
// above half the ceiling, repeated until the measured loudness is within 0.02 LU of the target.

#include <vector>

#include "Soundtrack/LoudnessMeter.h"

namespace clipmoor::music_maker {

// Interleaved stereo at 48 kHz, changed in place. Returns the final measurement.
LoudnessMeter::Result level(std::vector<float>& samples, double targetLufs, double ceilingDb);

// The soft ceiling: the identity up to half the ceiling, then a tanh curve that never reaches it.
float softCeiling(float sample, float ceiling);

}  // namespace clipmoor::music_maker
