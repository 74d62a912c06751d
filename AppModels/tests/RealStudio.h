#pragma once
// A library holding one portrait take recorded as an ffmpeg test pattern (390 × 844 at 30 fps unless
// asked for another screen), with the media studio and the editor's media over it as the app builds
// them (encoding at the ultrafast preset). The music library points at a loopback server that serves
// nothing unless told to.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "AppModels/editor/StudioEditorMedia.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// "take-1" of `seconds` on an iPhone of `points` at `scale` pixels a point, with a tapped step every
// 1.5 s from 1 s on.
inline TakeLog portraitTake(int seconds, Size points = Size{390, 844}, double scale = 1) {
    FlowTarget target;
    target.device = "iPhone 15";
    TakeLog log("take-1", "Demo", "Demo take", "2026-01-01T10:00:00Z", "raw.mov", 0, target);
    log.durationMs = seconds * 1000.0;
    log.display = TakeDisplay{.scale = scale, .size = points, .inferred = std::nullopt};
    for (int i = 0; 1000 + i * 1500 < seconds * 1000; ++i) {
        TakeStep step;
        step.index = i;
        step.caption = "Tap button " + std::to_string(i + 1);
        step.tMs = 1000 + i * 1500;
        step.ok = true;
        log.steps.push_back(step);
    }
    return log;
}

struct RealStudio {
    LoopbackServer server;
    TemporaryFolder folder{"clipmoor-studio"};
    std::filesystem::path root = folder / "Library";
    SystemClock systemClock;
    BlockingPool pool{2};
    MusicLibrary music{folder / "music-cache", server.url("/music/")};
    AudioSourceCache sources;
    MediaStudio studio{{.libraryRoot = root,
                        .music = music,
                        .audioSources = sources,
                        .home = folder.path(),
                        .pool = pool,
                        .clock = systemClock,
                        .scan = {},
                        .frames = {},
                        .text = nullptr,
                        .speedPreset = "ultrafast"}};
    StudioEditorMedia media{{studio, music, sources, folder.path(), std::make_shared<PangoTextSetter>()}};
    std::filesystem::path takeFolder;

    explicit RealStudio(int seconds, Size points = Size{390, 844}, double scale = 1) {
        const TakeLog log = portraitTake(seconds, points, scale);
        ProjectLibrary(root).openProject("Demo", log.target, std::chrono::system_clock::now());
        takeFolder = root / "demo" / "takes" / log.takeId;
        std::filesystem::create_directories(takeFolder);
        DocumentCoding::writeJSON(log, takeFolder / "events.json");
        const std::string duration = std::to_string(seconds);
        const std::string size = std::to_string(static_cast<int>(points.width * scale)) + "x" +
                                 std::to_string(static_cast<int>(points.height * scale));
        std::filesystem::copy_file(
            madeOnce("portrait-" + duration + "s.mp4",
                     {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30:duration=" + duration, "-c:v",
                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}),
            takeFolder / log.video);
    }
};

}  // namespace clipmoor::testing
