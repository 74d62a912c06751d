#pragma once
// A media studio over a temporary library with takes made for the tests: a short portrait movie
// (390 × 844 pixels, 12 s, made once by ffmpeg), a log of tap steps on a 390 × 844-point screen.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Clock.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "ExportKit/studio/MediaStudio.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// A take's log: `steps` taps spread evenly from 1 s, each with a caption and a tap event.
TakeLog tapLog(const std::string& takeId, int steps, double durationMs = 12000);

// The portrait test movie (390 × 844, 30 fps, 12 s).
const std::filesystem::path& portraitMovie();

// sha256 of a file, for "left untouched" checks.
std::string fileDigest(const std::filesystem::path& file);

class StudioFixture {
  public:
    // What a test may put in place of the studio's defaults (no frames: the real composition's).
    struct Options {
        std::string musicBase;
        ExportEnvironment::Frames frames;
        MovieEncoder::SinkWrapper wrapSink;
        std::function<std::optional<Bitmap>(const FlowTarget&)> desktopIcon;
        std::function<ValidationReport(const ImageInfo&, const ScreenshotPreset&)> validateStill;
    };

    StudioFixture() : StudioFixture(Options{}) {}
    explicit StudioFixture(Options options);

    const std::filesystem::path& root() const { return root_; }
    MediaStudio& studio() { return *studio_; }
    MusicLibrary& music() { return *music_; }
    const std::filesystem::path& home() const { return folder_.path(); }
    int scans() const { return scans_; }

    // Writes the log (and the movie beside it) under project / takes / folder; the folder defaults to
    // the log's take id.
    std::filesystem::path addTake(const std::string& project, const TakeLog& log,
                                  const std::optional<std::string>& folder = std::nullopt);

    JSONValue call(const std::string& tool, const JSONValue& arguments) {
        return studio_->handle(tool, arguments);
    }

  private:
    TemporaryFolder folder_;
    std::filesystem::path root_;
    SystemClock clock_;
    BlockingPool pool_{2};
    std::unique_ptr<MusicLibrary> music_;
    AudioSourceCache audioSources_;
    int scans_ = 0;
    std::unique_ptr<MediaStudio> studio_;
};

}  // namespace clipmoor::testing
