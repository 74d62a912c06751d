// clipmoor-analyze MOVIE: samples a movie as an import does (120 columns, 10 frames per second) and
// prints the frame times, the activities and, for an upright phone recording, the keyboard
// intervals as JSON; a failure is printed as JSON on standard error with exit status 1.
#include <iostream>

#include "DemoCore/errors/CommandLine.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "FocusEngine/ActivityDetector.h"
#include "FocusEngine/FrameSampler.h"
#include "FocusEngine/KeyboardDetector.h"

namespace {

using clipmoor::JSONValue;

JSONValue analyze(const std::filesystem::path& movie) {
    using namespace clipmoor;
    const FrameSampler::VideoInfo info = FrameSampler::info(movie);
    BlockingPool pool(1);
    const std::vector<LumaFrame> frames =
        FrameSampler::sample(pool, movie, FocusEngine::columns, FocusEngine::fps);
    const auto band = ActivityDetector::keyboardBand(info.width, info.height);
    std::vector<TimeRange> keyboard;
    if (band)
        keyboard = KeyboardDetector::intervals(frames, info.durationMs);

    JSONValue::Array times;
    for (const LumaFrame& frame : frames)
        times.emplace_back(frame.tMs);
    JSONValue::Array activities;
    for (const Activity& a : ActivityDetector::activities(frames, band, keyboard)) {
        activities.push_back(JSONValue::object({
            {"start_ms", a.startMs},
            {"end_ms", a.endMs},
            {"kind", rawValue(a.kind)},
            {"rect", JSONValue::array({a.rect.x, a.rect.y, a.rect.width, a.rect.height})},
            {"cells", a.cells},
        }));
    }
    JSONValue::Array intervals;
    for (const TimeRange& range : keyboard)
        intervals.push_back(JSONValue::object({{"start_ms", range.startMs}, {"end_ms", range.endMs}}));
    return JSONValue::object({
        {"width", info.width},
        {"height", info.height},
        {"duration_ms", info.durationMs},
        {"columns", FocusEngine::columns},
        {"rows", frames.empty() ? 0 : frames.front().rows},
        {"frames_ms", JSONValue(std::move(times))},
        {"activities", JSONValue(std::move(activities))},
        {"keyboard", JSONValue(std::move(intervals))},
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: clipmoor-analyze MOVIE\n";
        return 2;
    }
    return clipmoor::runCommand([&] {
        std::cout << analyze(argv[1]).encode(true) << "\n";
        return 0;
    });
}
