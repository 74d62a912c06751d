/*
 * Turns a content-relative zoom and centre into the part of the canvas the camera shows. window()
 * gets its size from canvasScale(), then limits its position first to the stage and then to the
 * canvas. state() restates that window as canvas fractions, and contentCenter() maps it back to
 * content fractions.
 */
#include <algorithm>

#include "CameraPath/CameraGeometry.h"

namespace clipmoor {
namespace {
constexpr double tiny = 1e-9;
}

Rect CameraState::visibleRect() const {
    return Rect(cx - 0.5 / scale, cy - 0.5 / scale, 1 / scale, 1 / scale);
}

CameraFrame::CameraFrame(Size canvas, Rect content, std::optional<Rect> stage, double maxCanvasScale,
                         bool desktop, double captionBand)
    : canvas(canvas),
      content(content),
      stage(stage.value_or(content)),
      maxCanvasScale(maxCanvasScale),
      desktop(desktop),
      captionBand(captionBand) {}

CameraFrame CameraFrame::unit(bool desktop) {
    return CameraFrame(Size{1, 1}, Rect(0, 0, 1, 1), std::nullopt, 4.0, desktop, 0);
}

double CameraFrame::fitScale() const {
    return std::min(canvas.width / std::max(content.width, tiny),
                    canvas.height / std::max(content.height, tiny));
}

double CameraFrame::canvasScale(double zoom) const {
    // The floor of 1 keeps the window no larger than the canvas, so the far-edge limits in
    // window() cannot go negative.
    return std::min(std::max(zoom * fitScale(), 1.0), std::max(1.0, maxCanvasScale));
}

Rect CameraFrame::window(double zoom, Point center) const {
    const double s = canvasScale(zoom);
    const double w = canvas.width / s;
    const double h = canvas.height / s;
    const double px = content.x + center.x * content.width;
    const double py = content.y + center.y * content.height;

    double x;
    const double left = stage.x;
    const double right = stage.x + stage.width;
    if (right - left <= w) {
        x = (left + right - w) / 2;
    } else {
        // With canvas width 1080, content x 90 to 990, stage x 60 to 1020 and s = 1.8, w is 600;
        // centre 0 asks for x = -210 and gets 60, centre 1 asks for 690 and gets 420.
        x = std::min(std::max(px - w / 2, left), right - w);
    }
    double y;
    const double top = stage.y;
    // Dividing by s makes the extra reach measure captionBand again once the window is magnified.
    const double bottom = stage.y + stage.height + captionBand / s;
    if (bottom - top <= h) {
        y = (top + bottom - h) / 2;
    } else {
        y = std::min(std::max(py - h / 2, top), bottom - h);
    }
    // The canvas wins over the stage; its far edge is applied last.
    x = std::min(std::max(x, 0.0), canvas.width - w);
    y = std::min(std::max(y, 0.0), canvas.height - h);
    return Rect(x, y, w, h);
}

CameraState CameraFrame::state(double zoom, Point center) const {
    const Rect w = window(zoom, center);
    return CameraState{canvas.width / std::max(w.width, tiny),
                       (w.x + w.width / 2) / std::max(canvas.width, tiny),
                       (w.y + w.height / 2) / std::max(canvas.height, tiny)};
}

Point CameraFrame::contentCenter(const Rect& w) const {
    return Point{(w.x + w.width / 2 - content.x) / std::max(content.width, tiny),
                 (w.y + w.height / 2 - content.y) / std::max(content.height, tiny)};
}

}  // namespace clipmoor
