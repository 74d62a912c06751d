/*
 * Checks output and video sizes, places the video in the output, and derives the limits the camera
 * works within. A layout either fills the output, cropping what sticks out, or fits the video
 * inside margins with room for a frame and captions. renderCameraFrame builds on that layout, and
 * the normalizer turns positions in points into fractions of the source picture. The layouts
 * divide by the video's sides, so validateVideoSize has to pass first.
 */
#include "RenderCore/RenderOutput.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"

namespace clipmoor {
namespace {

constexpr double margin = 0.07;
constexpr double captionMargin = 0.16;
constexpr double deviceBezel = 0.045;

std::string shown(double value) {
    if (std::isnan(value))
        return "not a number";
    if (std::isinf(value))
        return value > 0 ? "infinite" : "minus infinite";
    std::array<char, 32> buffer{};
    // The shortest form of a double needs at most 24 characters, so the buffer is large enough and
    // the error code is not consulted.
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Both bounds are allowed values.
void requireWithin(std::string_view field, int value, int lowest, int highest, std::string_view unit) {
    if (value < lowest || value > highest) {
        throw badRequest("The output's " + std::string(field) + " must be " + std::to_string(lowest) +
                         " to " + std::to_string(highest) + std::string(unit) + ", not " +
                         std::to_string(value) + ".");
    }
}

}  // namespace

RenderOutput RenderOutput::preview(bool portrait) {
    return RenderOutput{portrait ? 720 : 1280, portrait ? 1280 : 720, 30, true, SafeArea::standard()};
}

void RenderOutput::validate() const {
    requireWithin("width", width, 1, maximumSide, " pixels");
    requireWithin("height", height, 1, maximumSide, " pixels");
    requireWithin("fps", fps, minimumFps, maximumFps, " frames per second");
}

void validateVideoSize(Size videoSize) {
    const std::array<std::pair<const char*, double>, 2> sides{
        {{"width", videoSize.width}, {"height", videoSize.height}}};
    for (const auto& [field, value] : sides) {
        // Written so that a value that is not a number fails too.
        if (!(value > 0 && value <= maximumVideoSide)) {
            throw badRequest(std::string("The video size's ") + field +
                             " must be above 0 and at most 16384 pixels, not " + shown(value) + ".");
        }
    }
}

RenderLayout RenderLayout::filling(const RenderOutput& output, Size videoSize) {
    const double ow = output.width;
    const double oh = output.height;
    // The larger ratio covers both sides. A 1000 by 1000 video in a 1280 by 720 output is scaled
    // by 1.28 to 1280 by 1280 and starts at y -280, so 280 pixels are cut off at the top and at
    // the bottom.
    const double fill = std::max(ow / videoSize.width, oh / videoSize.height);
    const double w = videoSize.width * fill;
    const double h = videoSize.height * fill;
    return RenderLayout{Rect((ow - w) / 2, (oh - h) / 2, w, h), 0, 0, fill};
}

RenderLayout RenderLayout::decorated(const RenderOutput& output, Size videoSize, FrameStyle frame,
                                     bool hasCues, double pointScale) {
    const double ow = output.width;
    const double oh = output.height;
    const double W = videoSize.width;
    const double H = videoSize.height;
    // Cues widen only the bottom margin, which makes the picture smaller and moves it up. At a
    // height of 1080 the margin is 172.8 pixels with cues and 75.6 without.
    const double bottom = (hasCues ? captionMargin : margin) * oh;
    const double aw = ow - 2 * margin * ow;
    const double ah = oh - margin * oh - bottom;
    const double b = isDeviceFrame(frame) ? deviceBezel : 0;
    // The bezel is a share of the video's width on all four sides, hence W in the height term too.
    // For a 1000 by 2000 video in a device frame on 1080 by 1920 without cues, the ratios are
    // 928.8 / 1090 and 1651.2 / 2090; the second is smaller, so s is about 0.79.
    const double s = std::min(aw / (W * (1 + 2 * b)), ah / (H + 2 * b * W));
    // Rounded to whole pixels, while the bezel and the returned scale keep the exact s.
    const Rect content(std::round((ow - W * s) / 2), std::round(margin * oh + (ah - H * s) / 2),
                       std::round(W * s), std::round(H * s));
    double radius = 0;
    switch (frame) {
        case FrameStyle::device:
        case FrameStyle::deviceLight:
            radius = 0.135 * W * s;
            break;
        case FrameStyle::window:
            // Ten points become source pixels through pointScale and output pixels through s.
            radius = 10 * pointScale * s;
            break;
        case FrameStyle::none:
            radius = 0.025 * std::min(W * s, H * s);
            break;
    }
    return RenderLayout{content, radius, b * W * s, s};
}

CameraFrame renderCameraFrame(const RenderOutput& output, const RenderLayout& layout, TargetKind kind,
                              bool hasCues) {
    constexpr double tiny = 1e-9;
    const double ow = output.width;
    const double oh = output.height;
    const Rect& content = layout.content;
    // The stage is the picture plus its bezel and a rim of 2.5 percent of the output's shorter
    // side.
    const double pad = 0.025 * std::min(ow, oh) + layout.bezel;
    const Rect stage(content.x - pad, content.y - pad, content.width + 2 * pad, content.height + 2 * pad);
    const double s = layout.contentScale;
    // Limits enlargement to 1.75 output pixels for each source pixel: at a scale of 0.5 the camera
    // may zoom 3.5 times. The fixed value takes over where the division would blow up.
    const double base = s > tiny ? 1.75 / s : 1.75e9;
    double maxScale = base;
    const bool desktop = kind == TargetKind::macos;
    if (desktop) {
        const double fill = std::min(ow / std::max(content.width, tiny), oh / std::max(content.height, tiny));
        const double cap = s > tiny ? 2.25 / s : 2.25e9;
        // A desktop take may go further, up to 1.6 times the zoom at which the picture meets the
        // output's edge, but not past the cap. With s = 1 and fill = 1.2 that is 1.92, above the
        // base of 1.75 and below the cap of 2.25.
        maxScale = std::max(base, std::min(1.6 * fill, cap));
    }
    const double band = output.decorated && hasCues ? 0.12 * oh : 0;
    return CameraFrame(output.size(), content, stage, maxScale, desktop, band);
}

Point RenderNormalizer::point(Point p) const {
    // At scale 2 in a picture 1600 pixels wide, x = 200 becomes 0.25. The floor of 1 avoids
    // dividing by zero, and results are not clamped, so points outside the picture fall outside 0
    // to 1.
    return Point{p.x * scale / std::max(1.0, pixels.width), p.y * scale / std::max(1.0, pixels.height)};
}

Rect RenderNormalizer::rect(const Rect& r) const {
    const double sx = scale / std::max(1.0, pixels.width);
    const double sy = scale / std::max(1.0, pixels.height);
    return Rect(r.x * sx, r.y * sy, r.width * sx, r.height * sy);
}

}  // namespace clipmoor
