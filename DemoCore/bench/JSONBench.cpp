// JSON parse and write of a 10 MB payload, beside the full reader alone and nlohmann-json's own parse of
// the same bytes; and the parse of a small document (a take's log of eight steps), quick and full.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONReaders.h"

namespace {

// A tool-result-like payload: arrays of objects with texts, numbers, booleans and nesting.
const std::string& payload() {
    // The text is built once, on the first call, and then shared, so the large benchmarks all work
    // from identical bytes. They call this before their timed loops, which keeps the building out
    // of the measurement.
    static const std::string text = [] {
        clipmoor::JSONValue::Array elements;
        for (int i = 0; elements.size() < 40000; ++i) {
            elements.push_back(clipmoor::JSONValue::object({
                {"index", i},
                {"label", "Button \u00e9 number " + std::to_string(i)},
                {"identifier", "com.example.view/" + std::to_string(i * 7)},
                {"frame", clipmoor::JSONValue::array({i * 0.5, i * 1.25, 100.0, 44.0})},
                {"enabled", i % 3 == 0},
                {"value", i % 5 == 0 ? clipmoor::JSONValue() : clipmoor::JSONValue(i * 3.14159)},
                {"children",
                 clipmoor::JSONValue::array({clipmoor::JSONValue::object({{"role", "text"}, {"depth", 2}})})},
            }));
        }
        std::string out = clipmoor::JSONValue(std::move(elements)).encode();
        // Each round wraps two copies in a new array, so the text stays valid JSON, gains one
        // level of nesting and grows from n to 2n + 3 bytes. A 4 MiB text would take two rounds,
        // ending at 16 MiB plus 9 bytes. The size is therefore a minimum, not exact, which is why
        // the benchmarks use text.size() for their throughput.
        while (out.size() < 10 * 1024 * 1024)
            out = "[" + out + "," + out + "]";
        return out;
    }();
    return text;
}

void BM_ParseJSONValue(benchmark::State& state) {
    const std::string& text = payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::JSONValue::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Reads the same bytes as BM_ParseJSONValue, so the two rates can be compared directly.
void BM_ParseFullReader(benchmark::State& state) {
    const std::string& text = payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::jsonreaders::readFully(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseNlohmann(benchmark::State& state) {
    const std::string& text = payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The value is parsed once before the loop, so only encoding is timed.
void BM_WriteJSONValue(benchmark::State& state) {
    const clipmoor::JSONValue value = clipmoor::JSONValue::parse(payload());
    for (auto _ : state)
        benchmark::DoNotOptimize(value.encode());
    // Counts the length of the parsed text, not of the encoded result, so the rate has the same
    // base as the parse benchmarks.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload().size()));
}

// Encodes a log with steps 0 to 7 on the first call and returns the same string afterwards.
const std::string& smallDocument() {
    static const std::string text = [] {
        clipmoor::TakeLog log("take-20250101-000001", "app-0", "Demo take 1", "2025-01-31T09:15:00Z",
                              "raw.mov", 1, clipmoor::FlowTarget{});
        for (int step = 0; step < 8; ++step)
            log.steps.push_back(clipmoor::TakeStep{
                .index = step, .caption = "Tap the button number " + std::to_string(step)});
        return clipmoor::json::encode(log).encode(true);
    }();
    return text;
}

// Here the document is fetched inside the loop; once it is built, that costs only the check that
// the static is initialized. No byte rate is set, so the result is the time for one document.
void BM_ParseSmallDocument(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::JSONValue::parse(smallDocument()));
}

void BM_ParseSmallDocumentFullReader(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::jsonreaders::readFully(smallDocument()));
}

// Small documents are reported in microseconds and the large payload in milliseconds, to keep the
// figures readable.
BENCHMARK(BM_ParseSmallDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSmallDocumentFullReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseJSONValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFullReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJSONValue)->Unit(benchmark::kMillisecond);

}  // namespace
