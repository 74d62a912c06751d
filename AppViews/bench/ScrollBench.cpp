// Scrolling the library grid of 1,000 takes whose frames are already kept: each frame's painting,
// beside the anchor of a plain list view of 1,000 text rows of the same size scrolled the same way.
// Runs on Qt's offscreen platform: no display is needed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <cstdlib>

#include "AppModelsTestSupport.h"
#include "AppViews/library/LibraryGrid.h"
#include "AppViews/main/QtMainThread.h"
#include "BenchSupport.h"
#include "DemoCoreTesting/ManualClock.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

constexpr int takeCount = 1000;
constexpr int scrollStep = 40;

struct Library {
    testing::TemporaryFolder folder{"clipmoor-scroll-bench", "/dev/shm"};
    ProjectLibrary library{folder.path() / "library"};

    Library() {
        testing::writeProject(library, "app", "App", "2025-01-01T00:00:00Z");
        // One copy in the library's own file system, linked into every take.
        const auto video = folder.path() / "idx30.mp4";
        std::filesystem::copy_file(testing::fixture("idx30.mp4"), video);
        for (int take = 0; take < takeCount; ++take) {
            char id[40];
            std::snprintf(id, sizeof id, "take-20250101-%06d", take);
            TakeLog log = testing::takeLog("app", id, "Demo take " + std::to_string(take));
            log.video = "raw.mp4";
            log.durationMs = 2000;
            log.clean = take % 3 != 0;
            testing::writeTake(library, log);
            std::filesystem::create_hard_link(video, library.takeDirectory("app", id) / "raw.mp4");
        }
    }
};

// One paint of the viewport per step, wrapping at the end.
void scroll(benchmark::State& state, QAbstractScrollArea& view) {
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + scrollStep;
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
    }
}

void BM_ScrollCachedCards(benchmark::State& state) {
    bench::application();
    static Library fixture;
    QtMainExecutor main;
    testing::ManualClock clock;
    BlockingPool pool;
    UserDefaults defaults(fixture.folder.path() / "defaults.json");
    ActivityMonitor activity(defaults, clock);
    ThumbnailCache thumbnails(pool, std::size_t{1} << 30);
    DesktopRevealer revealer([](const std::filesystem::path&) {});
    const SiteLinks site = SiteLinks::of("https://clipmoor.example");
    LibraryModel model(fixture.library, main, pool);
    LibraryGrid grid(LibraryGrid::Dependencies{.model = model,
                                               .activity = activity,
                                               .thumbnails = thumbnails,
                                               .main = main,
                                               .scheduler = clock,
                                               .revealer = revealer,
                                               .links = site,
                                               .open = [](const std::string&) {},
                                               .openWelcome = [] {}});
    grid.resize(1000, 700);
    grid.show();
    model.reload();
    if (!QTest::qWaitFor([&] { return model.loaded(); }, 30000)) {
        state.SkipWithError("the library did not load");
        return;
    }
    // Every card asks for its frame once; the measurement starts when all are kept.
    QListView& cards = *grid.cards();
    for (int value = 0; value <= cards.verticalScrollBar()->maximum(); value += cards.viewport()->height()) {
        cards.verticalScrollBar()->setValue(value);
        cards.viewport()->repaint();
    }
    const bool kept = QTest::qWaitFor(
        [&] {
            for (int row = 0; row < takeCount; row += 97)
                if (cards.model()->index(row, 0).data(Qt::UserRole + 2).value<QImage>().isNull())
                    return false;
            return true;
        },
        120000);
    if (!kept) {
        state.SkipWithError("the frames were not made");
        return;
    }
    QCoreApplication::processEvents();
    scroll(state, cards);
}
BENCHMARK(BM_ScrollCachedCards)->Unit(benchmark::kMillisecond);

// The anchor: a plain list view of text rows as tall as the cards' rows.
void BM_ScrollTextRows(benchmark::State& state) {
    bench::application();
    QStringList rows;
    for (int row = 0; row < takeCount; ++row)
        rows << QStringLiteral("Demo take %1").arg(row);
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    scroll(state, view);
}
BENCHMARK(BM_ScrollTextRows)->Unit(benchmark::kMillisecond);

}  // namespace
