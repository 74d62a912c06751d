#pragma once
// Finding an app's window to film and composing its picture: the app's largest window on the
// current desktop, the monitor it stands on most, and the window's rectangle of that monitor with
// only the app's own windows in it (its dialogs, menus and popups on top, in stacking order, over
// black). Windows of other apps never appear, even where they cover the app.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "X11Desktop/BGRAFrame.h"
#include "X11Desktop/DesktopConnection.h"
#include "X11Desktop/ProcessTree.h"

namespace clipmoor {

struct WindowCapture {
    DesktopWindow window;
    // The app whose windows the picture shows.
    std::int32_t pid = 0;
    // The monitor the window is filmed on; without one the picture is the window alone.
    std::optional<Rect> display;
    // The part of the monitor (or of the window alone) that the picture shows.
    Rect sourceRect;

    // Windows narrower than this (or exactly as wide) are never filmed.
    static constexpr double minimumWidth = 50;

    // The app's window to film: of the client windows of `pid` or a descendant that are viewable,
    // not minimised, on the current desktop and wider than 50, the largest (the first of equals),
    // dialogs only when the app shows no other window. None when no window qualifies. Throws
    // DesktopError.
    static std::optional<WindowCapture> find(DesktopConnection& desktop, std::int32_t pid,
                                             const ProcessTree& processes = ProcessTree());
    // The index of the display the window overlaps most (the first of equals), or none when it
    // overlaps none.
    static std::optional<std::size_t> bestDisplay(const Rect& window, const std::vector<Rect>& displays);

    // The picture's size in pixels at `scale`: the window's size times the scale, truncated.
    int pixelWidth(double scale = 1) const;
    int pixelHeight(double scale = 1) const;
};

// Composes the pictures of one capture on one connection, one grab at a time, at one pixel per
// point. Uses the connection from the calling thread only, and is the only user of its window
// pictures: when it goes, it releases them all.
class WindowPicture {
  public:
    WindowPicture(DesktopConnection& desktop, WindowCapture capture, ProcessTree processes = ProcessTree());
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    // The picture now, sourceRect's size, into `picture` (whose memory is reused: a recorder grabs
    // into a few frames in turn). `read`, when given, runs once every pixel has been read from the
    // desktop and before they are composed: a recorder stamps the picture's time there. Throws
    // DesktopError windowGone when the captured window is closed, unmapped or minimised, and the
    // connection's errors otherwise.
    void grab(BGRAFrame& picture, const std::function<void()>& read = {});
    BGRAFrame grab();
    // Whether a grab now could differ from the last one: a window of the app changed its picture,
    // moved, appeared or went away. True before the first grab.
    bool changed();

    const WindowCapture& capture() const { return capture_; }

  private:
    struct Layer {
        WindowId id = 0;
        Rect frame;
        bool operator==(const Layer&) const = default;
    };

    // The windows to compose, bottom to top; throws when the captured window is gone.
    std::vector<Layer> layers();

    DesktopConnection& desktop_;
    WindowCapture capture_;
    ProcessTree processes_;
    std::optional<std::vector<Layer>> lastLayers_;
    // The layers as listed at a stack generation; listed again only when the generation moves.
    std::vector<Layer> listed_;
    std::optional<std::uint64_t> listedGeneration_;
};

// Paints `picture` with its top-left corner at `at` onto `canvas`, premultiplied source-over,
// clipped to the canvas and to `clip` (canvas coordinates).
void composeOver(BGRAFrame& canvas, const BGRAFrame& picture, Point at, const Rect& clip);

}  // namespace clipmoor
