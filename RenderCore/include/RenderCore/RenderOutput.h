#pragma once
// The geometry of one render: the output record, where the recording sits inside the output (filling
// or decorated), the camera frame the camera planner works in, and how points of the target's screen
// become fractions of the raw movie frame. Output geometry is in output pixels, origin top left.

#include <tuple>

#include "CameraPath/CameraGeometry.h"
#include "Captions/CaptionLayout.h"
#include "DemoCore/documents/Flow.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONCoding.h"
#include "RenderCore/Background.h"

namespace clipmoor {

struct RenderOutput {
    // Limits that keep every per-frame and per-pixel array of a plan within reason.
    static constexpr int maximumSide = 8192;
    static constexpr int minimumFps = 1;
    static constexpr int maximumFps = 240;

    int width = 0;
    int height = 0;
    int fps = 30;
    // Background and frame around the recording instead of the recording filling the output.
    bool decorated = false;
    SafeArea safeArea;

    // The editor's preview: 720 x 1280 when portrait, else 1280 x 720; 30 fps; decorated; standard safe area.
    static RenderOutput preview(bool portrait);

    Size size() const { return Size{static_cast<double>(width), static_cast<double>(height)}; }

    // Throws ToolError "bad_request" naming the field when a side is not 1 to 8192 pixels or the frame
    // rate is not 1 to 240.
    void validate() const;

    bool operator==(const RenderOutput&) const = default;

    static auto jsonFields() {
        return std::tuple{
            json::field("width", &RenderOutput::width), json::field("height", &RenderOutput::height),
            json::field("fps", &RenderOutput::fps), json::field("decorated", &RenderOutput::decorated),
            json::field("safe_area", &RenderOutput::safeArea)};
    }
};

// Throws ToolError "bad_request" naming the field when a side of the raw movie's pixel size is not a
// finite number above 0 and at most this many pixels.
inline constexpr double maximumVideoSide = 16384;
void validateVideoSize(Size videoSize);

// Where the recording's pixels land in the output.
struct RenderLayout {
    Rect content;
    double cornerRadius = 0;
    // Thickness of the drawn device bezel around the content; 0 unless the frame is a device.
    double bezel = 0;
    // Output pixels per raw movie pixel.
    double contentScale = 1;

    // The recording covers the whole output, centred, overflowing one axis when the aspect ratios
    // differ; coordinates stay fractional.
    static RenderLayout filling(const RenderOutput& output, Size videoSize);
    // The recording inside margins (a wider bottom margin when the plan has captions), scaled to fit
    // with room for a device bezel; content rounded to whole pixels.
    static RenderLayout decorated(const RenderOutput& output, Size videoSize, FrameStyle frame, bool hasCues,
                                  double pointScale);

    bool operator==(const RenderLayout&) const = default;
};

// The camera frame of a plan: the layout's content on the output canvas, a stage a little larger, the
// largest camera zoom and the band kept for captions.
CameraFrame renderCameraFrame(const RenderOutput& output, const RenderLayout& layout, TargetKind kind,
                              bool hasCues);

// Points of the target's screen to fractions of the raw movie frame: x × scale ÷ max(1, pixel width),
// y likewise with the pixel height.
struct RenderNormalizer {
    // The plan's point scale: raw movie pixels per point.
    double scale = 1;
    Size pixels;

    Point point(Point p) const;
    Rect rect(const Rect& r) const;

    bool operator==(const RenderNormalizer&) const = default;
};

}  // namespace clipmoor
