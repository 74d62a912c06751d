#pragma once
// Films one app's window into a take's movie. A capture thread with a desktop connection of its own
// grabs the window's composed picture once per frame interval, on absolute deadlines; a tick on
// which nothing of the app changed reuses the last picture. Pictures reach an encoder thread through
// a queue of eight; when the queue is full, or the capture itself came too late, the tick is dropped
// without a grab and counted. The movie's frame rate is variable: a dropped tick writes nothing (it
// costs the encoder nothing) and the previous frame stays shown. Frames lie on the tick grid, tick n
// at n / fps from t0 (the time of the first grab): a picture grabbed on time is shown from its tick;
// one whose pixels were read late from the first tick after that read (the ticks it overran count as
// dropped), so a picture never shows more than half a period before it was on screen. The last frame lasts
// until the capture stopped.
//
// The movie is a fragmented QuickTime movie (H.264, BT.709) written in place, so a recorder killed
// mid-take leaves a playable file. It is the master every export is made from, so it keeps text crisp:
// colour at every pixel (4:4:4) and a low crf, at x264's quickest preset, so that a 1920x1080 window
// at 60 fps is filmed on one core. Its size is the window's at the start, padded to even; a window
// resized during the take is scaled to fit that size, with black bars.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DemoCore/time/Clock.h"
#include "FlowEngine/TakeRecorder.h"
#include "MediaIO/MovieEncoder.h"
#include "Recorder/PointerTracker.h"
#include "X11Desktop/DesktopConnection.h"
#include "X11Desktop/ProcessTree.h"

namespace clipmoor {

struct RecorderSettings {
    int fps = 30;  // 30 or 60
    // Text on a white page stays within 45 dB of the window's pixels; "veryfast" at crf 20 left grey
    // blocks around letters. The quickest preset gives up compression, not quality, at a given crf.
    std::string preset = "ultrafast";
    int crf = 12;
    bool trackPointer = false;
};

class WindowRecorder final : public TakeRecorder {
  public:
    struct Options {
        DesktopConnector desktop;
        // Runs at the start of every recording, before the window is looked up (brings it to front).
        std::function<void()> prepare;
        std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
        ProcessTree processes;
        MovieEncoder::SinkWrapper wrapSink;  // tests put a failing sink in front of the file
        std::chrono::milliseconds firstFrameLimit{2000};
    };

    WindowRecorder(std::int32_t pid, RecorderSettings settings, Options options);
    // Ends the capture; the movie stays as far as it was written.
    ~WindowRecorder() override;
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;

    // Throws ToolError "window_offscreen" when the app has no window on screen and "recorder_failed"
    // when no picture comes; a start that fails after the capture began has stopped it and closed
    // the file.
    std::uint64_t start(const std::filesystem::path& movie) override;
    RecordingSummary stop() override;
    bool isRecording() const;

    struct Session;

  private:
    std::int32_t pid_;
    RecorderSettings settings_;
    Options options_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<PointerTracker> tracker_;
    std::atomic<bool> recording_{false};
};

}  // namespace clipmoor
