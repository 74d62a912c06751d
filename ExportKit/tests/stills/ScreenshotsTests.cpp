/*
 * Checks how still times are chosen from a take log and an optional document, and how pictures are
 * then read from a movie at given times. The first test runs on logs and events built in memory;
 * the second decodes a fixture movie whose pictures carry their own index, so a wrong frame shows
 * up as a wrong number. Times are in milliseconds throughout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/Screenshots.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor {
namespace {

TakeLog logWith(std::vector<double> stepTimes, double durationMs, std::vector<TakeEvent> events = {}) {
    TakeLog log;
    log.durationMs = durationMs;
    for (double t : stepTimes) {
        TakeStep step;
        step.tMs = t;
        log.steps.push_back(step);
    }
    log.events = std::move(events);
    return log;
}

TakeEvent mark(double tMs, std::optional<std::string> label) {
    TakeEvent event;
    event.tMs = tMs;
    event.kind = TakeEvent::Kind::mark;
    event.label = std::move(label);
    return event;
}

TEST(Screenshots, TimesTakeTheFirstRuleThatGivesAny) {
    // A stored list wins over the marks and keeps its own order, 1200 before 400. An empty list is
    // a set optional that gives no times, so it must fall through like a missing document.
    RenderDocument stored;
    stored.screenshots = std::vector<double>{1200, 400};
    RenderDocument emptyList;
    emptyList.screenshots = std::vector<double>{};
    TakeEvent tap = mark(700, "screenshot");
    tap.kind = TakeEvent::Kind::tap;
    // Three near misses surround the two real marks: a capital S, a missing label, and a tap with
    // the right label. The real ones are out of time order, so the expected {2500, 1500} also
    // shows that nothing sorts them.
    const auto marks = std::vector<TakeEvent>{mark(300, "Screenshot"), mark(900, std::nullopt), tap,
                                              mark(2500, "screenshot"), mark(1500, "screenshot")};
    struct Case {
        const char* name;
        TakeLog log;
        std::optional<RenderDocument> document;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"document list as stored", logWith({0, 1000}, 5000, marks), stored, {1200, 400}},
        {"empty document list falls through", logWith({0, 1000}, 5000, marks), emptyList, {2500, 1500}},
        {"only exact screenshot marks", logWith({0}, 5000, marks), std::nullopt, {2500, 1500}},
        {"steps without marks",
         logWith({0, 1000, 1200}, 5000, {mark(300, "Screenshot")}),
         std::nullopt,
         {650, 1000, 4650}},
        {"one late step", logWith({4900}, 5000), std::nullopt, {4900}},
        {"nothing", logWith({}, 5000), emptyList, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Screenshots::times(c.log, c.document), c.expected);
    }
}

TEST(Screenshots, FramesComeFromAtOrBeforeEachTimeInTheGivenOrder) {
    // Frame n of the 2 s, 30 fps fixture shows n and is shown from n/30 s.
    const auto& movie = testing::fixture("idx30.mp4");
    const auto pictures = Screenshots::frames(movie, {1000, 400, 1999, 2900});
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(testing::readIndex(pictures[0].view()), 30);
    EXPECT_EQ(testing::readIndex(pictures[1].view()), 12);
    EXPECT_EQ(testing::readIndex(pictures[2].view()), 59);
    // Past the end, the last frame is within 2 s before.
    EXPECT_EQ(testing::readIndex(pictures[3].view()), 59);
    EXPECT_EQ(pictures[0].width(), 160);

    // With no times asked for, the movie is not needed, so even a missing path gives an empty
    // list.
    EXPECT_TRUE(Screenshots::frames("/nonexistent/take.mov", {}).empty());
    // 4500 ms lies about 2.5 s after the last frame, too far to borrow it. One such time fails the
    // whole call, although 500 alone would work.
    EXPECT_THROW(Screenshots::frames(movie, {500, 4500}), ToolError);
    EXPECT_THROW(Screenshots::frames("/nonexistent/take.mov", {0}), ToolError);
}

}  // namespace
}  // namespace clipmoor
