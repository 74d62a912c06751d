#pragma once
// Audio constants shared by the plan, the mixer and the meter.

namespace clipmoor {

struct Soundtrack {
    // Loudness every music track and audio file is brought to before its volume applies, in LUFS.
    static constexpr double targetLufs = -16.0;
    // Peak ceiling of the exported mix, in dB.
    static constexpr double ceilingDb = -1.5;
    // Frames per second of every mix; sources arrive decoded to it.
    static constexpr double sampleRate = 48000.0;
};

}  // namespace clipmoor
