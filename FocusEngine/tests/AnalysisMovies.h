#pragma once
// Movies with known change points, made once per test program with the ffmpeg command line.

#include <filesystem>
#include <string>
#include <vector>

namespace clipmoor::testing {

// A 360 × 780 phone recording at 10 fps, 7 s, lossless: a page of horizontal bands (vertical chirp)
// on which a white box (60, 120, 120 × 90 px) appears at 1.5 s, the page scrolls up by 9 px
// (3 grid rows at 120 columns) at 3.0 s, and a keyboard of keys 36 px apart fills the bottom 40 %
// from 4.0 to 5.5 s.
const std::filesystem::path& phoneRecording();

// A 320 × 180 movie, 3 s at 10 fps: one texture cross-fades into another from 1.0 to 1.5 s.
const std::filesystem::path& crossFade();

// A lossless movie of a lavfi source graph, made once under `name` (madeOnce).
std::filesystem::path lavfiMovie(const std::string& name, const std::string& graph,
                                 const std::vector<std::string>& extra = {});

}  // namespace clipmoor::testing
