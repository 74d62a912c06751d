#include "ExportKit/stills/StillText.h"

#include <cmath>
#include <vector>

#include "RenderCore/PangoTextSetter.h"

namespace clipmoor::StillComposer {
namespace {

// Wide enough that one line never wraps.
constexpr double oneLine = 1000000;
// Inter's ascent as a share of the size: where the first baseline sits below the top of the text.
constexpr double ascentShare = 0.96875;
// Transparent room around the set text for ink beyond its box and antialiased edges.
constexpr int inkMargin = 2;

const TextSetter& setter() {
    // Stateless apart from per-thread font maps, so one serves every thread.
    static const PangoTextSetter shared;
    return shared;
}

// The style at the size with lines 1.12 × size apart: pango spaces lines by a multiple of the font's
// own line height, measured here once per call.
std::optional<TextStyle> styleFor(const HeadlineText& text) {
    TextStyle style;
    style.family = FontFamily::system;
    style.weight = CaptionWeight::bold;
    style.size = text.size;
    style.alignment = text.centered ? TextAlignment::center : TextAlignment::left;
    const std::optional<Size> line = setter().measure("H", style, oneLine);
    if (!line || !(line->height > 0))
        return std::nullopt;
    style.lineHeightMultiple = 1.12 * text.size / line->height;
    return style;
}

CaptionColor captionColor(const RGBA& color) {
    CaptionColor out;
    out.red = color.red;
    out.green = color.green;
    out.blue = color.blue;
    out.alpha = color.alpha;
    return out;
}

bool drawSet(Canvas& canvas, const std::string& text, const TextStyle& style, const RGBA& color, double x,
             double top, double width, const Size& box) {
    if (text.empty())
        return true;
    const int w = static_cast<int>(std::ceil(box.width)) + 2 * inkMargin;
    const int h = static_cast<int>(std::ceil(box.height)) + 2 * inkMargin;
    Bitmap layer(w, h);
    if (!setter().draw(layer, Point{inkMargin, inkMargin}, text, style, width, captionColor(color)))
        return false;
    // Whole pixels: the layer is copied as set, never resampled, so the glyphs stay crisp.
    canvas.draw(layer.view(), std::round(x) - inkMargin, std::round(top) - inkMargin, w, h);
    return true;
}

// The byte offsets where a UTF-8 character starts, and the end.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

HeadlineText headlineText(std::string text, RGBA color, bool centered, double size) {
    return HeadlineText{std::move(text), color, centered, size};
}

std::optional<Size> suggestedSize(const HeadlineText& text, double width) {
    const std::optional<TextStyle> style = styleFor(text);
    if (!style)
        return std::nullopt;
    return setter().measure(text.text, *style, width);
}

bool drawText(Canvas& canvas, const HeadlineText& text, double x, double top, double width) {
    const std::optional<TextStyle> style = styleFor(text);
    if (!style)
        return false;
    const std::optional<Size> box = setter().measure(text.text, *style, width);
    if (!box)
        return false;
    const double left = text.centered ? x + (width - box->width) / 2 : x;
    return drawSet(canvas, text.text, *style, text.color, left, top, width, *box);
}

std::string fittedLine(const HeadlineText& text, double maxWidth) {
    const std::optional<TextStyle> style = styleFor(text);
    if (!style)
        return text.text;
    const auto widthOf = [&](const std::string& line) {
        const std::optional<Size> size = setter().measure(line, *style, oneLine);
        return size ? size->width : 0.0;
    };
    if (widthOf(text.text) <= maxWidth)
        return text.text;
    // The longest start of the text that still fits with the ellipsis; none of it when even "…" alone
    // is too wide.
    const std::vector<std::size_t> starts = characterStarts(text.text);
    std::size_t low = 0;
    std::size_t high = starts.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (widthOf(text.text.substr(0, starts[mid]) + "…") <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return text.text.substr(0, starts[low]) + "…";
}

bool drawLine(Canvas& canvas, const HeadlineText& text, double x, double baseline,
              std::optional<double> maxWidth) {
    HeadlineText line = text;
    line.centered = false;
    if (maxWidth)
        line.text = fittedLine(text, *maxWidth);
    const std::optional<TextStyle> style = styleFor(line);
    if (!style)
        return false;
    const std::optional<Size> box = setter().measure(line.text, *style, oneLine);
    if (!box)
        return false;
    return drawSet(canvas, line.text, *style, line.color, x, baseline - ascentShare * line.size, oneLine,
                   *box);
}

}  // namespace clipmoor::StillComposer
