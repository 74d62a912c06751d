// The build-log reader on the output of a large failed build (50 MB), as an all-ASCII log and as a
// log with non-ASCII text in every block (the slower Unicode lower-casing path).

#include <benchmark/benchmark.h>

#include <string>

#include "DemoCore/BuildLog.h"

namespace {

std::string largeLog(bool withNonASCII) {
    constexpr std::size_t target = 50u << 20;
    std::string log;
    log.reserve(target + 4096);
    for (int block = 0; log.size() < target; ++block) {
        std::string file = "/Users/me/Todo/Todo/Feature" + std::to_string(block % 97) + "/View" +
                           std::to_string(block) + ".swift";
        log += "SwiftCompile normal arm64 Compiling\\ View.swift " + file +
               " (in target 'Todo' from project 'Todo')\n";
        log +=
            "    cd /Users/me/Todo\n    builtin-swiftTaskExecution -- "
            "/Applications/Xcode.app/Contents/Developer/"
            "Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend -frontend -c -primary-file " +
            file +
            " -target arm64-apple-ios18.0-simulator -module-name Todo -o /Users/me/Library/Caches/Clipmoor/"
            "DerivedData/Build/Intermediates.noindex/Todo.build/View.o\n";
        log +=
            file +
            ":41:13: warning: variable 'unused' was never used; consider replacing with '_' or removing it\n";
        if (withNonASCII && block % 8 == 0)
            log += "\u25b8 Compiling \u00c9cran" + std::to_string(block) + ".swift\n";
        if (block % 400 == 0)
            log += file + ":12:5: error: cannot find 'store" + std::to_string(block) + "' in scope\n";
    }
    log += "\n** BUILD FAILED **\n";
    return log;
}

void readLog(benchmark::State& state, bool withNonASCII) {
    const std::string log = largeLog(withNonASCII);
    for (auto _ : state) {
        auto error = clipmoor::XcodebuildLog::error(log, "Todo", {"Todo", "TodoTests"});
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(log.size()));
}

void BM_BuildLog50MB(benchmark::State& state) {
    readLog(state, false);
}
void BM_BuildLog50MBNonASCII(benchmark::State& state) {
    readLog(state, true);
}

}  // namespace

BENCHMARK(BM_BuildLog50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLog50MBNonASCII)->Unit(benchmark::kMillisecond);
