#pragma once
// Turns one frame of a take into a finished still of an exact pixel size: the plain screenshot, a
// marketing image (background, a drawn device around the screen, a headline above or beside it) or an
// app-icon tile. The only place where still geometry is decided. Rectangles here are canvas pixels
// with the origin at the top-left corner.

#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/geometry/Geometry.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/stills/StillComposer.h"
#include "RenderCore/Background.h"

namespace clipmoor::StillComposer {

enum class Style { raw, marketing };
inline constexpr Style allStyles[] = {Style::raw, Style::marketing};
std::string_view rawValue(Style style);
// Exact: any other text gives no value.
std::optional<Style> styleFromRawValue(std::string_view text);

enum class Device { phone, tablet, window };
std::string_view rawValue(Device device);
std::optional<Device> deviceFromRawValue(std::string_view text);
// A Mac (desktop) target draws a window; an iOS target whose device name holds "iPad" (any case) a
// tablet; any other target a phone.
Device device(const FlowTarget& target);

struct Options {
    Style style = Style::raw;
    Background background;
    // Absent or empty: no headline. Not trimmed.
    std::optional<std::string> headline;
    Device device = Device::phone;

    bool operator==(const Options& other) const {
        return style == other.style && background.id == other.background.id &&
               background.name == other.background.name && background.kind == other.background.kind &&
               headline == other.headline && device == other.device;
    }
};

// Where things go on a still of W × H for a frame of the given size.
struct Arrangement {
    enum class Kind {
        fill,    // the frame alone, aspect-filled on black
        window,  // background and a window inset from the edges
        band,    // headline band above the device
        beside,  // headline left of the device
    };
    Kind kind = Kind::fill;
    // The headline's area, when there is a headline.
    std::optional<Rect> text;
    bool centered = true;
    double widthFactor = 0;  // the headline's largest size as a share of the text area's width
    // The area the device is fitted into (the whole canvas for `fill`).
    Rect device;
};
Arrangement arrangement(Size frame, ScreenshotPreset::Layout layout, const Options& options, int width,
                        int height);

// The drawn device fitted into `area` for a frame of the given size.
struct DeviceShape {
    Rect outer;   // the body
    Rect screen;  // where the frame is drawn; the frame's aspect
    double bezel = 0;
    double screenRadius = 0;
    double outerRadius = 0;
    std::optional<Rect> cameraPill;  // phones only
};
DeviceShape deviceShape(Size frame, Device device, const Rect& area);

// The headline's colour on a background: near-black on a light one, white otherwise.
RGBA headlineColor(const Background& background);

// The size the headline is drawn at within the area (largest size `widthFactor` × the area's width,
// shrinking by 8 % until it fits in about three lines), or none when it only fits at 8 pixels or less.
std::optional<double> headlineSize(const std::string& headline, const Rect& area, double widthFactor,
                                   bool centered);

// Draws the frame with the layout and options over the whole canvas.
void draw(const ImageView& frame, ScreenshotPreset::Layout layout, const Options& options, Canvas& canvas);

// The finished still. Throws ToolError "bad_request" "<preset id> needs the app icon: …" for the icon
// layout without an icon, "internal" "No frame to compose." for the others without a frame, and the
// canvas's errors.
Bitmap compose(const std::optional<ImageView>& frame, const std::optional<ImageView>& icon,
               const ScreenshotPreset& preset, int width, int height, const Options& options);

}  // namespace clipmoor::StillComposer
