// Scanning 10,000 lines of mixed screen text, including adversarial long runs of digits, separators
// and token characters that would expose a pattern with quadratic behaviour.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "DemoCore/text/SensitiveText.h"

namespace {

// Builds the same 10,000 lines on each call, with no randomness, so timings from different runs
// can be compared. The long lines are rare but hold more than half of the bytes, so they weigh
// heavily in the total time.
std::vector<std::string> lines() {
    const std::vector<std::string> ordinary = {
        "Settings  General  Privacy & Security",
        "Signed in as jane.doe+demo@example.co.uk",
        "Card ending 4111 1111 1111 1111  exp 12/29",
        "Call us: +1 (415) 555-0132 or 020 7946 0958",
        "export OPENAI_API_KEY=sk-hqgr0zLh0KrMjQkNqLn81oDqWdRvNo",
        "Ünïcødé text with émojis \U0001F600 and nothing private",
        "Order #2024-01-15 shipped to 221B Baker Street",
    };
    const std::vector<std::string> adversarial = {
        std::string(5000, '7'),
        [] {
            std::string s;
            for (int i = 0; i < 2500; ++i)
                s += "1 ";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 1700; ++i)
                s += "1-.";
            return s;
        }(),
        std::string(5000, 'a') + "@",
        std::string(5000, 'A'),
        "+" + std::string(4000, '(') + "1",
        [] {
            std::string s;
            for (int i = 0; i < 1000; ++i)
                s += "a.b.";
            return s + "@";
        }(),
    };
    std::vector<std::string> out;
    // Each pass adds one line, so i is also the index in the result.
    for (int i = 0; out.size() < 10000; ++i) {
        // Every 50th line, starting with the first, is a long one, 200 in all: i = 0 takes
        // adversarial[0], i = 50 takes adversarial[1], and i = 350 wraps round to adversarial[0].
        out.push_back(i % 50 == 0 ? adversarial[(i / 50) % adversarial.size()]
                                  : ordinary[i % ordinary.size()]);
    }
    return out;
}

void BM_Scan10000Lines(benchmark::State& state) {
    // Built before the timed loop, so only scanning is measured.
    const auto text = lines();
    for (auto _ : state) {
        for (const auto& line : text)
            benchmark::DoNotOptimize(clipmoor::SensitiveText::scan(line));
    }
    // The library multiplies this per-iteration count by the iterations and divides by the elapsed
    // time: 10,000 lines at 20 ms a pass gives 500,000 per second.
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Time per character must stay flat as a single digit run grows: linear, not quadratic.
void BM_ScanDigitRun(benchmark::State& state) {
    const std::string line(static_cast<std::size_t>(state.range(0)), '5');
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::SensitiveText::scan(line));
    // The curve fit requested by Complexity() needs this length as its N.
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Scan10000Lines)->Unit(benchmark::kMillisecond);
// Runs lengths 1024, 4096, 16384 and 65536; per step, linear time grows about 4-fold, quadratic
// about 16-fold. The fit is only reported: a bad curve fails nothing.
BENCHMARK(BM_ScanDigitRun)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace
