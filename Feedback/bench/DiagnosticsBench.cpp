// Capping a 600 KB diagnostics payload (300 log lines of 2000 characters) beside its anchor, one
// compact encode of the same payload: the cap encodes once per pass, so it should cost a small
// multiple of the anchor.

#include <benchmark/benchmark.h>

#include "DemoCore/json/JSONValue.h"
#include "Feedback/FeedbackDiagnostics.h"

using namespace clipmoor;

namespace {

JSONValue bigPayload() {
    JSONValue::Array lines;
    for (int i = 0; i < 300; ++i)
        lines.emplace_back("2026-01-01T00:00:00.000Z tool render ok " +
                           std::string(1960, static_cast<char>('a' + i % 26)));
    return JSONValue::object({{"doctor", JSONValue::object({{"ok", true}})},
                              {"recent_log", JSONValue(std::move(lines))},
                              {"crash_reports", JSONValue::Array{}}});
}

void compactEncode(benchmark::State& state) {
    const JSONValue payload = bigPayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(payload.jsonString());
}
BENCHMARK(compactEncode)->Unit(benchmark::kMillisecond);

void capPayload(benchmark::State& state) {
    const JSONValue payload = bigPayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(feedback::FeedbackDiagnostics::capped(payload));
}
BENCHMARK(capPayload)->Unit(benchmark::kMillisecond);

}  // namespace
