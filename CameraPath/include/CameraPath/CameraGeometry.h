#pragma once
// The camera is a virtual zoom on the output canvas: at every instant it shows a window of the canvas
// magnified to fill the output. Three coordinate systems meet here and are never mixed unconverted:
//   content-normalised  0..1 across the recorded content (focus points, focus rects, zoom centres);
//   canvas units        the output canvas, origin top left, y down (CameraFrame fields, windows);
//   canvas-normalised   0..1 across the canvas (CameraState centres).

#include <array>
#include <optional>
#include <tuple>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

namespace CameraPath {
// Sampling rate of camera tracks.
inline constexpr double samplesPerSecond = 120.0;
// The closed range of zoom levels the planner produces, and its ladder, ascending.
inline constexpr double zoomRangeLower = 1.25;
inline constexpr double zoomRangeUpper = 2.8;
inline constexpr std::array<double, 7> zoomLevels{1.25, 1.5, 1.8, 2.0, 2.2, 2.5, 2.8};
}  // namespace CameraPath

// One sample of the camera: canvas magnification (1 shows the whole canvas) and the centre of the
// visible window, canvas-normalised.
struct CameraState {
    double scale = 1;
    double cx = 0.5;
    double cy = 0.5;

    static constexpr CameraState identity() { return CameraState{}; }
    bool isIdentity() const { return scale == 1 && cx == 0.5 && cy == 0.5; }
    // The visible part of the canvas, canvas-normalised.
    Rect visibleRect() const;

    bool operator==(const CameraState&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("scale", &CameraState::scale), json::field("cx", &CameraState::cx),
                          json::field("cy", &CameraState::cy)};
    }
};

// The geometry of one render layout, as the camera sees it.
struct CameraFrame {
    Size canvas;
    // Where the recorded content is drawn on the canvas.
    Rect content;
    // The camera window stays inside this region when it is smaller than the region; normally the
    // content grown by a small margin.
    Rect stage;
    double maxCanvasScale = 4.0;
    // A Mac target: selects the desktop limits of the presets.
    bool desktop = false;
    // Canvas height kept for captions below the stage; a window may reach below the stage by this
    // band divided by its canvas scale.
    double captionBand = 0;

    CameraFrame() = default;
    // Without a stage the content rect is the stage.
    CameraFrame(Size canvas, Rect content, std::optional<Rect> stage, double maxCanvasScale, bool desktop,
                double captionBand);

    // A 1 by 1 canvas filled by its content, canvas scale at most 4, no caption band.
    static CameraFrame unit(bool desktop);

    // The canvas magnification at which the content just fills the canvas in one axis.
    double fitScale() const;
    // The canvas magnification of a content-relative zoom, within [1, max(1, maxCanvasScale)].
    double canvasScale(double zoom) const;
    // The camera window (canvas units) showing the content at `zoom` around a content-normalised
    // centre; stage and canvas limits win over the requested centre.
    Rect window(double zoom, Point center) const;
    CameraState state(double zoom, Point center) const;
    // The content-normalised point at the centre of a window: the centre the camera really shows.
    Point contentCenter(const Rect& window) const;

    bool operator==(const CameraFrame&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("canvas", &CameraFrame::canvas),
                          json::field("content", &CameraFrame::content),
                          json::field("stage", &CameraFrame::stage),
                          json::field("max_canvas_scale", &CameraFrame::maxCanvasScale),
                          json::field("desktop", &CameraFrame::desktop),
                          json::field("caption_band", &CameraFrame::captionBand)};
    }
};

}  // namespace clipmoor
