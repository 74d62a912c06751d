// The private-text scan of a 60-s 1080p recording whose screen changes every 2 s, beside the
// tesseract command (same engine mode and page segmentation, one thread per process) run over the
// same sampled frames as PNG files with the same parallelism, in the same run:
//   Scan_Ours                  the whole scan: decoding, change test, recognition of changed frames
//   TesseractCLI_AllSamples    the command over every sampled frame (what skipping saves)
//   TesseractCLI_ChangedFrames the command over the frames the scan recognised (per-frame cost)
// Counters: seconds per recognised frame and the skip rate; Ratios gives both ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/process/Shell.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIO/Stills.h"
#include "TestSupport/TemporaryFolder.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScan/TesseractRecognizer.h"
#include "TextScanTesting/ScreenFixtures.h"

namespace {

using namespace clipmoor;

constexpr int workers = 3;
constexpr int screens = 30;
constexpr double secondsEach = 2.0;

struct Fixture {
    clipmoor::testing::TemporaryFolder folder{"clipmoor-textbench"};
    std::filesystem::path movie;
    std::vector<std::filesystem::path> samples;  // every sampled frame, as PNG
    std::vector<std::filesystem::path> changed;  // the frames where the screen changed
    TakeLog log;

    Fixture() {
        // A Retina desktop window: 960 × 540 points at 2 px per point is 1920 × 1080.
        std::vector<std::filesystem::path> pngs;
        for (int i = 0; i < screens; ++i) {
            std::vector<testing::ScreenRow> rows{
                {"Email", "user" + std::to_string(i) + "@example.com", SensitiveKind::email},
                {"Phone", "+1 (415) 555-01" + std::to_string(10 + i), SensitiveKind::phone},
                {"Order", "Order #" + std::to_string(10400 + i) + "-7731", std::nullopt},
                {"Updated", "2024-05-12 14:" + std::to_string(10 + i), std::nullopt},
                {"Total", "$" + std::to_string(100 + i) + ".00", std::nullopt},
            };
            pngs.push_back(folder / ("screen-" + std::to_string(i) + ".png"));
            testing::drawScreen({960, 540, 2, i % 2 == 1, "Screen " + std::to_string(i), rows, i},
                                pngs.back());
        }
        movie = folder / "raw.mp4";
        testing::encodeScreens(pngs, secondsEach, movie);
        log.durationMs = screens * secondsEach * 1000;
        log.display = TakeDisplay{2, std::nullopt, std::nullopt};

        FrameGrabber grabber(movie);
        for (const double t : SensitiveScanner::sampleTimes(log.durationMs)) {
            const auto picture = grabber.grab(t, SensitiveScanner::toleranceBeforeMs, 0);
            samples.push_back(folder / ("sample-" + std::to_string(samples.size()) + ".png"));
            Stills::write(picture.image.view(), StillFormat::png, std::nullopt, samples.back());
            if (static_cast<int>(t) % static_cast<int>(secondsEach * 1000) == 0)
                changed.push_back(samples.back());
        }
    }
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

struct Figures {
    double scanSeconds = 0, allSeconds = 0, changedSeconds = 0;
    int recognized = 0, sampled = 0;
} figures;

// The command over the files, `workers` at a time.
void runCommand(const std::vector<std::filesystem::path>& files) {
    static const std::string tesseract =
        Shell::find("tesseract", {"/usr/bin/tesseract"}).value_or("tesseract");
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            Shell::Options options;
            options.environment = std::map<std::string, std::string>{{"OMP_THREAD_LIMIT", "1"}};
            for (std::size_t i = next++; i < files.size(); i = next++)
                Shell::run(tesseract, {files[i].string(), "-", "--oem", "1", "--psm", "11"}, options);
        });
    for (auto& thread : threads)
        thread.join();
}

double seconds(std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

void Scan_Ours(benchmark::State& state) {
    Fixture& f = fixture();
    BlockingPool pool(workers);
    TextRecognizers recognizers([] { return makeTesseractRecognizer(); });
    SensitiveScanner scanner(recognizers, pool);
    SensitiveScanner::Counts counts;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scanner.scan(f.movie, f.log, &counts));
        figures.scanSeconds = seconds(std::chrono::steady_clock::now() - start);
    }
    figures.recognized = counts.recognized;
    figures.sampled = counts.sampled;
    state.counters["recognized"] = counts.recognized;
    state.counters["sampled"] = counts.sampled;
    state.counters["skip_rate"] = 1.0 - static_cast<double>(counts.recognized) / counts.sampled;
    state.counters["s_per_recognized"] = figures.scanSeconds / std::max(1, counts.recognized);
}

void TesseractCLI_AllSamples(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runCommand(f.samples);
        figures.allSeconds = seconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["frames"] = static_cast<double>(f.samples.size());
}

void TesseractCLI_ChangedFrames(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        runCommand(f.changed);
        figures.changedSeconds = seconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["frames"] = static_cast<double>(f.changed.size());
    state.counters["s_per_frame"] = figures.changedSeconds / std::max<std::size_t>(1, f.changed.size());
}

// Both ratios of this run (goals: at most 0.5 over all samples, at most 1.0 per recognised frame).
void Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    const Fixture& f = fixture();
    state.counters["scan_vs_cli_all"] = figures.scanSeconds / figures.allSeconds;
    state.counters["per_frame_vs_cli"] =
        (figures.scanSeconds / std::max(1, figures.recognized)) /
        (figures.changedSeconds / std::max<std::size_t>(1, f.changed.size()));
}

}  // namespace

BENCHMARK(Scan_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(TesseractCLI_AllSamples)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(TesseractCLI_ChangedFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Ratios)->Iterations(1);
