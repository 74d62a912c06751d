/*
 * Films and photographs the window of one process over X11. The recorder adapter forwards start,
 * stop and isRecording to a WindowRecorder, so callers see only the FilmingRecorder interface. It
 * is given a way to connect to the desktop rather than a connection, while a screenshot opens its
 * own connection for the one capture and drops it on return.
 */
#include "LiveDrivers/DesktopFilming.h"

#include "DemoCore/errors/ToolError.h"
#include "Recorder/WindowRecorder.h"
#include "Recorder/WindowScreenshot.h"
#include "X11Desktop/DesktopError.h"

namespace clipmoor::DesktopFilming {

namespace {

class WindowFilm final : public FilmingRecorder {
  public:
    WindowFilm(std::int32_t pid, bool trackPointer, std::function<void()> prepare)
        : recorder_(pid, RecorderSettings{.fps = 60, .trackPointer = trackPointer},
                    options(std::move(prepare))) {}

    std::uint64_t start(const std::filesystem::path& movie) override { return recorder_.start(movie); }
    RecordingSummary stop() override { return recorder_.stop(); }
    bool isRecording() const override { return recorder_.isRecording(); }

  private:
    static WindowRecorder::Options options(std::function<void()> prepare) {
        WindowRecorder::Options options;
        options.desktop = [] { return connectX11(); };
        options.prepare = std::move(prepare);
        return options;
    }

    WindowRecorder recorder_;
};

}  // namespace

std::shared_ptr<FilmingRecorder> windowRecorder(std::int32_t pid, bool trackPointer,
                                                std::function<void()> prepare) {
    return std::make_shared<WindowFilm>(pid, trackPointer, std::move(prepare));
}

std::vector<std::uint8_t> windowScreenshot(std::int32_t pid, std::int64_t width) {
    try {
        auto desktop = connectX11();
        const std::string png = WindowScreenshot::capture(*desktop, pid, width);
        return std::vector<std::uint8_t>(png.begin(), png.end());
    } catch (const DesktopError& error) {
        // Only DesktopError is turned into a ToolError with the code "driver"; another exception
        // passes through as it is.
        throw ToolError("driver", std::string("The desktop could not be read: ") + error.what());
    }
}

}  // namespace clipmoor::DesktopFilming
