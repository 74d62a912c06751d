// A render answers while an export of the same take waits in its encoder, and the export's own
// save keeps the render's edit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "MediaIO/ComposedFrames.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

using testing::StudioFixture;
using testing::tapLog;

JSONValue args(const char* text) {
    return JSONValue::parse(text);
}

// Holds every write of the movie until released, so an export stays in its encoder.
class HeldSink final : public ByteSink {
  public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    HeldSink(std::unique_ptr<ByteSink> inner, Gate& gate) : inner_(std::move(inner)), gate_(gate) {}
    int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override {
        std::unique_lock lock(gate_.mutex);
        gate_.entered = true;
        gate_.changed.notify_all();
        gate_.changed.wait(lock, [&] { return gate_.open; });
        return inner_->writeAt(offset, data, size);
    }
    int readAt(std::int64_t offset, std::uint8_t* data, int size) override {
        return inner_->readAt(offset, data, size);
    }
    int close() override { return inner_->close(); }

  private:
    std::unique_ptr<ByteSink> inner_;
    Gate& gate_;
};

TEST(RenderWhileExportingTest, ARenderAnswersWhileAnExportEncodes) {
    HeldSink::Gate gate;
    StudioFixture fixture(StudioFixture::Options{
        .musicBase = "",
        .frames = [](const RenderPlan& plan,
                     const std::filesystem::path&) -> std::unique_ptr<ComposedFrameReader> {
            return std::make_unique<SyntheticFrames>(plan.output.width, plan.output.height, plan.output.fps,
                                                     plan.frameCount());
        },
        .wrapSink = [&gate](std::unique_ptr<ByteSink> inner) -> std::unique_ptr<ByteSink> {
            return std::make_unique<HeldSink>(std::move(inner), gate);
        }});
    fixture.addTake("demo", tapLog("take-1", 3));
    EXPECT_EQ(fixture.studio().activeExports(), 0);

    auto exporting = std::async(std::launch::async, [&] {
        return fixture.call("export", args(R"({"take_id": "take-1", "presets": ["x_16x9"]})"));
    });
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.entered; }))
            << "the export never reached its encoder";
    }
    EXPECT_EQ(fixture.studio().activeExports(), 1);
    const JSONValue rendered =
        fixture.call("render", args(R"({"take_id": "take-1", "style": {"zoom": "subtle"}})"));
    EXPECT_EQ(*rendered.get("ok"), JSONValue(true));
    {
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
