#pragma once
// One decoded audio file as the planner and the mixer see it: a catalogue track or a user's file.
// Times are track milliseconds from the start of the file.

#include <filesystem>
#include <optional>
#include <vector>

#include "DemoCore/documents/TimeRange.h"

namespace clipmoor {

struct AudioSource {
    // The file; also the key under which the mixer finds its decoded samples.
    std::filesystem::path url;
    double durationMs = 0;
    // Integrated loudness; absent when unknown or not finite.
    std::optional<double> lufs;
    // Bar starts, empty for user files.
    std::vector<double> downbeatsMs;
    std::optional<double> bpm;
    // Region that loops seamlessly (both ends inside the file).
    std::optional<TimeRange> loop;
    // The track ends on its own and needs no fade.
    bool cleanEnding = false;

    // The bar length for musical decisions: the median downbeat gap above 200 ms (the upper middle
    // for an even count), else four beats of the tempo, else 2000.
    double barMs() const;

    // The region that repeats: the given loop when it is not empty, else first to last downbeat
    // when that spans more than 4 s, else the whole file.
    TimeRange loopRange() const;

    bool operator==(const AudioSource&) const = default;
};

}  // namespace clipmoor
