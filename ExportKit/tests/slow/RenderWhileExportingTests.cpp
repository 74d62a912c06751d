// A render answers while an export of the same take waits in its encoder, and the export's own
// save keeps the render's edit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "MediaIO/ComposedFrames.h"
#include "MediaIOTesting/HeldSink.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

using testing::HeldSink;
using testing::StudioFixture;
using testing::tapLog;

JSONValue args(const char* text) {
    return JSONValue::parse(text);
}

TEST(RenderWhileExportingTest, ARenderAnswersWhileAnExportEncodes) {
    // The gate is declared before the fixture because the sink factory keeps a reference to it;
    // locals are destroyed in reverse order, so the gate outlives the fixture.
    HeldSink::Gate gate;
    StudioFixture fixture(StudioFixture::Options{
        .musicBase = "",
        .frames = [](const RenderPlan& plan,
                     const std::filesystem::path&) -> std::unique_ptr<ComposedFrameReader> {
            // Generated frames sized from the plan stand in for composed ones, so the take needs
            // no rendering of its video here.
            return std::make_unique<SyntheticFrames>(plan.output.width, plan.output.height, plan.output.fps,
                                                     plan.frameCount());
        },
        .wrapSink = [&gate](std::unique_ptr<ByteSink> inner) -> std::unique_ptr<ByteSink> {
            return std::make_unique<HeldSink>(std::move(inner), gate);
        }});
    fixture.addTake("demo", tapLog("take-1", 3));
    EXPECT_EQ(fixture.studio().activeExports(), 0);

    // The async policy forces a second thread. A deferred call would not start until get(), and
    // the wait for the gate would run out.
    auto exporting = std::async(std::launch::async, [&] {
        return fixture.call("export", args(R"({"take_id": "take-1", "presets": ["x_16x9"]})"));
    });
    {
        // The predicate is checked before sleeping, so an export that entered the gate earlier is
        // not missed.
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.entered; }))
            << "the export never reached its encoder";
    }
    EXPECT_EQ(fixture.studio().activeExports(), 1);
    // This call runs while the gate is still closed. If a render had to wait for the export, the
    // test would stop here, since the gate opens further down.
    const JSONValue rendered =
        fixture.call("render", args(R"({"take_id": "take-1", "style": {"zoom": "subtle"}})"));
    EXPECT_EQ(*rendered.get("ok"), JSONValue(true));
    {
        // The flag changes under the mutex so that a waiter cannot test it, miss the change and
        // then sleep through the notification.
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    const JSONValue exported = exporting.get();
    EXPECT_EQ(fixture.studio().activeExports(), 0);
    EXPECT_TRUE(exported.get("files")) << exported.jsonString();

    // The export stored its preset ids without undoing the render's edit.
    const auto saved = fixture.studio().documents().load(fixture.studio().loadTake(std::string("take-1")));
    EXPECT_EQ(saved.style.zoom, "subtle");
}

}  // namespace
}  // namespace clipmoor
