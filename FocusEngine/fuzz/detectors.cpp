// Arbitrary frame lists through every detector: no crash, rectangles within the frame, activities
// and keyboard intervals in time order.
//
// Input: a grid (columns, rows: 1 to 32 each), then frames of a time step (2 bytes, ms) and one
// byte per cell; a step byte of 0xFF switches to another grid size first (the next two bytes).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FocusEngine/ActivityDetector.h"
#include "FocusEngine/KeyboardDetector.h"
#include "FocusEngine/ResultDetector.h"

namespace {

using namespace clipmoor;

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkRect(const Rect& r) {
    constexpr double slack = 1e-9;
    check(r.x >= -slack && r.y >= -slack && r.width >= 0 && r.height >= 0);
    check(r.x + r.width <= 1 + slack && r.y + r.height <= 1 + slack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    const auto next = [&]() -> int { return at < size ? data[at++] : -1; };
    int columns = next() % 32 + 1;
    int rows = next() % 32 + 1;
    std::vector<LumaFrame> frames;
    double t = 0;
    while (at < size && frames.size() < 200) {
        int step = next();
        if (step == 0xFF) {
            columns = next() % 32 + 1;
            rows = next() % 32 + 1;
            step = next();
        }
        t += (step < 0 ? 0 : step) * 4 + std::max(next(), 0);
        LumaFrame frame{t, columns, rows, std::vector<float>(static_cast<std::size_t>(columns) * rows)};
        for (float& v : frame.values)
            v = static_cast<float>(std::max(next(), 0));
        frames.push_back(std::move(frame));
    }
    if (frames.empty())
        return 0;

    const double endMs = frames.back().tMs + 100;
    const auto keyboard = KeyboardDetector::intervals(frames, endMs);
    for (std::size_t i = 0; i < keyboard.size(); ++i) {
        check(keyboard[i].endMs - keyboard[i].startMs >= 400);
        check(i == 0 || keyboard[i - 1].endMs <= keyboard[i].startMs);
    }
    for (const auto& c : ActivityDetector::changes(frames)) {
        checkRect(c.rect);
        check(c.cells.size() >= 3);
    }
    const bool withBand = (data[0] & 1) != 0;
    const auto band = withBand ? std::optional<ActivityDetector::Band>({0.56, 1.0}) : std::nullopt;
    const auto activities = ActivityDetector::activities(frames, band, keyboard);
    for (std::size_t i = 0; i < activities.size(); ++i) {
        checkRect(activities[i].rect);
        check(activities[i].startMs <= activities[i].endMs);
        check(i == 0 || activities[i - 1].startMs <= activities[i].startMs);
    }
    std::vector<ResultDetector::Tap> taps;
    for (const LumaFrame& frame : frames)
        taps.push_back({frame.tMs, frame.tMs + 700});
    for (const auto& rect : ResultDetector::detect(frames, taps)) {
        if (rect)
            checkRect(*rect);
    }
    return 0;
}
