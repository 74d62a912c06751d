// Where the recording's raw stretches land on the output timeline, and which raw time each output
// time shows.
#include <gtest/gtest.h>

#include "RenderCore/RenderComposition.h"

namespace clipmoor {
namespace {

using Placement = RenderComposition::Placement;
using Segment = EditTimeline::Segment;

EditTimeline timelineOf(std::vector<Segment> segments) {
    EditTimeline timeline;
    timeline.segments = std::move(segments);
    return timeline;
}

TEST(CompositionLayoutTests, SegmentsBecomePlacementsOnTheTickGrid) {
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        double recordingEndMs;
        std::vector<Placement> expected;
    };
    const Case cases[] = {
        {"rate 2 compresses ten raw seconds into five",
         {{0, 10000, 0, 5000}},
         20000,
         {{0, 600000, 0, 300000}}},
        // Output ends off the grid: each placement ends where its own end rounds to, so no error adds up.
        {"quantised ends",
         {{0, 1000, 0, 333.33333}, {1000, 2000, 333.33333, 666.66667}, {2000, 3000, 666.66667, 1000.0000049}},
         5000,
         {{0, 60000, 0, 20000}, {60000, 120000, 20000, 40000}, {120000, 180000, 40000, 60000}}},
        // The skipped segment's output span goes to the next one placed.
        {"segment wholly past the recording's end",
         {{0, 1000, 0, 1000}, {5000, 6000, 1000, 2000}, {1000, 1500, 2000, 2500}},
         2000,
         {{0, 60000, 0, 60000}, {60000, 90000, 60000, 150000}}},
        {"segment running past the end is cut there and stretched to its output end",
         {{0, 1000, 0, 1000}, {1500, 3000, 1000, 2500}},
         2000,
         {{0, 60000, 0, 60000}, {90000, 120000, 60000, 150000}}},
        {"a segment whose output end is behind the cursor keeps its own length",
         {{0, 1000, 0, 1000}, {1000, 1100, 1000, 1000}},
         2000,
         {{0, 60000, 0, 60000}, {60000, 66000, 60000, 66000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderComposition::layout(timelineOf(c.segments), 0, c.recordingEndMs), c.expected);
    }
}

}  // namespace
}  // namespace clipmoor
