// The build-log reader on the output of a large failed build (50 MB), as an all-ASCII log and as a
// log with non-ASCII text every few steps (which takes the Unicode lower-casing path).

#include <benchmark/benchmark.h>

#include "../tests/LargeBuildLog.h"
#include "DemoCore/errors/BuildLog.h"

namespace {

void readLog(benchmark::State& state, int nonASCIIEvery) {
    const std::string log = clipmoor::testing::largeBuildLog(50u << 20, nonASCIIEvery);
    for (auto _ : state) {
        auto error = clipmoor::XcodebuildLog::error(log, "Todo", {"Todo", "TodoTests"});
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(log.size()));
}

void BM_BuildLog50MB(benchmark::State& state) {
    readLog(state, 0);
}
void BM_BuildLog50MBNonASCII(benchmark::State& state) {
    readLog(state, 8);
}

}  // namespace

BENCHMARK(BM_BuildLog50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLog50MBNonASCII)->Unit(benchmark::kMillisecond);
