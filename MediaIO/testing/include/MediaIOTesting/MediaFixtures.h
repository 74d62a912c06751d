#pragma once
// Media fixtures made at test time with the ffmpeg command line (through Shell), and ffprobe as the
// independent judge of what files hold. Shared by the tests and benchmarks of every module that reads
// or writes media (the MediaIOTesting library).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor::testing {

// Absolute paths of the tools; tests fail plainly when they are missing.
std::string ffmpegPath();
std::string ffprobePath();

// Runs ffmpeg with "-nostdin -v error -y" and the arguments; throws when it fails or outlives the
// time-out (benchmarks making minutes of 1080p pass a longer one).
void ffmpeg(const std::vector<std::string>& arguments,
            std::chrono::seconds timeout = std::chrono::seconds(300));

// ffprobe's JSON (-show_streams -show_format, plus -count_packets when asked) of a file.
JSONValue ffprobe(const std::filesystem::path& file, bool countPackets = false);
// ffprobe's presentation times (ms) of every video frame, in the order decoded.
std::vector<double> ffprobeFrameTimes(const std::filesystem::path& file);
// A number member of a JSON object that ffprobe wrote as text ("30/1" fractions too).
double number(const JSONValue& object, const std::string& key);
std::string text(const JSONValue& object, const std::string& key);
// The first stream of the kind ("video", "audio") of ffprobe's JSON.
JSONValue stream(const JSONValue& probe, const std::string& kind);

// A fixture made once per test program (into one temporary folder) by its name; see the table in
// MediaFixtures.cpp for what each holds.
const std::filesystem::path& fixture(const std::string& name);
// The file that ffmpeg makes from these arguments (the output path follows them), kept in the build
// tree in a folder named after the recipe, so that the test programs (one process per test under
// ctest, benchmark runs) make it once.
std::filesystem::path madeOnce(const std::string& name, const std::vector<std::string>& arguments,
                               std::chrono::seconds timeout = std::chrono::seconds(300));
// The folder fixtures are made in, for tests that make files of their own.
const std::filesystem::path& fixtureFolder();

// A lavfi video source whose frame n shows n in binary: 16 blocks across, a light block for a one
// bit, a dark one for a zero, the lowest bit on the left.
std::string indexSource(int width, int height, double fps, double seconds);
// Reads the index back from a bitmap drawn from such a source (any size, same orientation).
int readIndex(const ImageView& image);

}  // namespace clipmoor::testing
