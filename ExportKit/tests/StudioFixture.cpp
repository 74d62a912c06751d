/*
 * Builds a media studio over a temporary library and fills it with generated takes. tapLog makes a
 * log of taps, and addTake opens the project under the library root and writes that log next to a
 * copy of the test movie. Log and movie have to agree: both use 390 × 844 at scale 1, and the
 * log's default length of 12000 ms matches the 12 s movie.
 */
#include "StudioFixture.h"

#include <chrono>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/Project.h"
#include "ExportKit/audio/AudioFiles.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor::testing {

TakeLog tapLog(const std::string& takeId, int steps, double durationMs) {
    FlowTarget target;
    target.device = "iPhone 15";
    TakeLog log(takeId, "Demo", "Demo take", "2026-01-01T10:00:00Z", "raw.mov", 0, target);
    log.durationMs = durationMs;
    log.display = TakeDisplay{.scale = 1, .size = Size{390, 844}, .inferred = std::nullopt};
    for (int i = 0; i < steps; ++i) {
        // The spacing is (duration - 1500) / steps: three taps in 12000 ms fall at 1000, 4500 and
        // 8000 ms. For durations above 1500 ms the last tap stays more than 500 ms before the end.
        const double t = 1000 + i * (durationMs - 1500) / std::max(1, steps);
        TakeStep step;
        step.index = i;
        step.action = FlowStep::Action::tap;
        step.caption = "Tap button " + std::to_string(i + 1);
        step.tMs = t;
        step.ok = true;
        log.steps.push_back(step);
        TakeEvent event;
        event.tMs = step.tMs;
        event.kind = TakeEvent::Kind::tap;
        event.point = Point{195, 400};
        event.step = i;
        log.events.push_back(event);
    }
    return log;
}

const std::filesystem::path& portraitMovie() {
    // The static keeps the path, so after the first successful call the movie is neither made nor
    // looked up again in this process.
    static const std::filesystem::path movie =
        madeOnce("studio-portrait.mp4", {"-f", "lavfi", "-i", "testsrc2=size=390x844:rate=30:duration=12",
                                         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return movie;
}

std::string fileDigest(const std::filesystem::path& file) {
    return AudioFiles::sha256(file);
}

StudioFixture::StudioFixture(Options options) : folder_("clipmoor-studio"), root_(folder_ / "Library") {
    // Has to exist before the dependencies below, which take *music_.
    music_ = std::make_unique<MusicLibrary>(folder_ / "music-cache", std::move(options.musicBase));
    MediaStudio::Dependencies dependencies{.libraryRoot = root_,
                                           .music = *music_,
                                           .audioSources = audioSources_,
                                           .home = folder_.path(),
                                           .pool = pool_,
                                           .clock = clock_,
                                           .scan =
                                               [this](const std::filesystem::path&, const TakeLog&) {
                                                   // Counts the call for scans() and reports nothing to
                                                   // redact. The lambda holds `this`, so the fixture
                                                   // must stay at one address while the studio lives;
                                                   // studio_ is the last member declared and is
                                                   // therefore destroyed first.
                                                   ++scans_;
                                                   return std::vector<AutoRedact::Found>{};
                                               },
                                           .frames = std::move(options.frames),
                                           .text = nullptr,
                                           .speedPreset = "ultrafast",
                                           .wrapSink = std::move(options.wrapSink),
                                           .desktopIcon = std::move(options.desktopIcon),
                                           .validateStill = std::move(options.validateStill)};
    studio_ = std::make_unique<MediaStudio>(std::move(dependencies));
}

std::filesystem::path StudioFixture::addTake(const std::string& project, const TakeLog& log,
                                             const std::optional<std::string>& folder) {
    ProjectLibrary(root_).openProject(project, log.target, std::chrono::system_clock::now());
    const auto directory = root_ / project / "takes" / folder.value_or(log.takeId);
    std::filesystem::create_directories(directory);
    DocumentCoding::writeJSON(log, directory / "events.json");
    // Each take gets its own copy, so a test can change or delete the video without touching the
    // shared movie. Overwriting lets the same take be added twice.
    std::filesystem::copy_file(portraitMovie(), directory / log.video,
                               std::filesystem::copy_options::overwrite_existing);
    return directory;
}

}  // namespace clipmoor::testing
