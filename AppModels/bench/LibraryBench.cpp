// A library of 1,000 takes: loading it should cost little more than reading its files' bytes (the
// anchor, run beside it), and a search over it must stay far below a frame (≤ 2 ms).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "AppModels/library/LibraryModel.h"
#include "AppModelsTestSupport.h"
#include "DemoCore/documents/RenderDocument.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

// Ten projects of 100 takes make the 1,000 takes. The files lie under /dev/shm, which is
// memory-backed on Linux, so disk speed hardly enters the figures. `folder` must stay declared
// before `library`, whose path is built from it.
struct Fixture {
    testing::TemporaryFolder folder{"clipmoor-library-bench", "/dev/shm"};
    ProjectLibrary library{folder.path() / "library"};

    Fixture() {
        for (int project = 0; project < 10; ++project) {
            const std::string slug = "app-" + std::to_string(project);
            testing::writeProject(library, slug, "App " + std::to_string(project), "2025-01-01T00:00:00Z");
            for (int take = 0; take < 100; ++take) {
                char id[40];
                // Zero-padded to six digits, so take 7 becomes "take-20250101-000007". The same
                // 100 ids recur in every project; only the slug tells them apart.
                std::snprintf(id, sizeof id, "take-20250101-%06d", take);
                TakeLog log = testing::takeLog(slug, id, "Demo take " + std::to_string(take));
                for (int step = 0; step < 8; ++step)
                    log.steps.push_back(
                        TakeStep{.index = step, .caption = "Tap the button number " + std::to_string(step)});
                testing::writeTake(library, log);
                DocumentCoding::writeJSON(RenderDocument{}, library.renderURL(slug, id));
            }
        }
    }
};

// Built on the first call and then shared by the benchmarks, so none of them may change the files.
Fixture& fixture() {
    static Fixture made;
    return made;
}

// The anchor: every file the load reads, read whole.
void BM_ReadLibraryBytes(benchmark::State& state) {
    // Fetched before the loop, so building the fixture is not timed here.
    const auto root = fixture().library.root();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadLibraryBytes)->Unit(benchmark::kMillisecond);

void BM_LoadLibrary(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryModel::load(fixture().library));
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);

void BM_SearchThousandTakes(benchmark::State& state) {
    testing::QueuedMain main;
    BlockingPool pool(1);
    LibraryModel model(fixture().library, main, pool);
    // The reload and the closure it leaves on the main queue run before the loop, keeping the load
    // out of the search figure.
    model.reload();
    main.runNext();
    model.setSort(LibraryModel::Sort::title);
    // In the fixture's text, the first occurs in a caption of every take (steps run 0 to 7), the
    // second only in a different case, in titles 9 and 90 to 99 of each project, and the third
    // nowhere.
    const char* searches[] = {"button number 7", "DEMO TAKE 9", "zebra"};
    std::size_t next = 0;
    for (auto _ : state) {
        // Cycles 0, 1, 2, 0, so the search text changes on every iteration. The 3 must match the
        // length of `searches`.
        model.setSearch(searches[next++ % 3]);
        benchmark::DoNotOptimize(model.visibleItems());
    }
    state.counters["items"] = static_cast<double>(model.items().size());
}
BENCHMARK(BM_SearchThousandTakes)->Unit(benchmark::kMicrosecond);

}  // namespace
