// One tap on a static screen of 5,000 elements, beside JSON-encoding that same screen: a tap reads
// the screen a few times, hashes each reading once and formats the settled screen for the agent,
// so it should cost a small multiple of one encoding.
#include <benchmark/benchmark.h>

#include "DemoCore/json/JSONCoding.h"
#include "FlowEngine/Studio.h"
#include "FlowEngineTesting/FakeDriver.h"
#include "FlowEngineTesting/StudioTestAccess.h"

using namespace clipmoor;

namespace {

constexpr int elementCount = 5000;

ScreenState bigScreen() {
    std::vector<UIElement> elements;
    elements.reserve(elementCount);
    for (int i = 0; i < elementCount; ++i) {
        elements.push_back(testing::element(
            i % 3 ? "StaticText" : "Button", "Row " + std::to_string(i), Rect(0, 44.0 * i, 402, 44),
            std::nullopt, i % 5 ? std::optional<std::string>() : "value " + std::to_string(i)));
    }
    elements.back().identifier = "target";
    return testing::screenOf(std::move(elements), "List");
}

void BM_EncodeScreenJSON(benchmark::State& state) {
    const ScreenState screen = bigScreen();
    for (auto _ : state) {
        std::string text = json::encode(screen.elements).encode();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeScreenJSON)->Unit(benchmark::kMillisecond);

void BM_TapOnStaticScreen(benchmark::State& state) {
    testing::ManualClock clock;
    clock.passWaits();
    auto driver = std::make_shared<testing::FakeDriver>(clock);
    driver->show(bigScreen());
    Studio studio(Studio::Dependencies{.settings = {},
                                       .drivers = std::make_shared<testing::FakeProvider>(),
                                       .ownership = SessionOwnership::standard(),
                                       .clock = clock,
                                       .folders = nullptr,
                                       .home = "/tmp",
                                       .doctor = {}});
    StudioTestAccess::setSession(studio, StudioSession{"session-1", driver, "demo"});
    const JSONValue arguments = JSONValue::parse(R"({"id": "target"})");
    studio.handle("tap", arguments, std::nullopt, std::nullopt);  // the first read settles
    for (auto _ : state) {
        JSONValue result = studio.handle("tap", arguments, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(result);
        driver->clearCalls();
    }
}
BENCHMARK(BM_TapOnStaticScreen)->Unit(benchmark::kMillisecond);

}  // namespace
