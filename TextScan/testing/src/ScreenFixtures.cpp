/*
 * Makes test screens with known text positions and turns them into a movie. Drawing is laid out in
 * points, with cairo scaling to pixels, and goes down the page: a title, then one card per row
 * holding a label over its value. The ink box of each value is returned in the same points, so
 * recognised boxes can be compared with it. The PNGs written that way can then be given to the
 * encoder, which runs ffmpeg over a list of them.
 */
#include "TextScanTesting/ScreenFixtures.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "DemoCore/process/Shell.h"

namespace clipmoor::testing {

namespace {

// Red, green and blue parts from 0 to 1, as cairo takes them.
struct Colours {
    double background[3], card[3], text[3], secondary[3], accent[3];
};

constexpr Colours light{
    {1, 1, 1}, {0.949, 0.949, 0.969}, {0.11, 0.11, 0.118}, {0.557, 0.557, 0.576}, {0, 0.478, 1}};
constexpr Colours dark{{0, 0, 0}, {0.11, 0.11, 0.118}, {1, 1, 1}, {0.596, 0.596, 0.616}, {0.039, 0.518, 1}};

void setColour(cairo_t* cr, const double (&rgb)[3]) {
    cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
}

using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

Layout layout(cairo_t* cr, const std::string& text, double sizePt, const char* weight) {
    Layout made(pango_cairo_create_layout(cr), &g_object_unref);
    const std::string description = std::string("Inter ") + weight + " " + std::to_string(sizePt);
    PangoFontDescription* font = pango_font_description_from_string(description.c_str());
    // Replaces the size given in the description, which pango would scale by the font resolution.
    // An absolute size is in the drawing's own units, so 11 here means 11 points of the screen.
    pango_font_description_set_absolute_size(font, sizePt * PANGO_SCALE);
    pango_layout_set_font_description(made.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(made.get(), text.c_str(), static_cast<int>(text.size()));
    return made;
}

}  // namespace

std::vector<PlacedText> drawScreen(const ScreenSpec& spec, const std::filesystem::path& png) {
    const int width = static_cast<int>(std::lround(spec.widthPt * spec.scale));
    const int height = static_cast<int>(std::lround(spec.heightPt * spec.scale));
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), &cairo_destroy);
    cairo_t* cr = context.get();
    // From here on coordinates are in points; at a scale of 3, a margin of 20 lies 60 pixels in.
    cairo_scale(cr, spec.scale, spec.scale);
    const Colours& colours = spec.dark ? dark : light;

    setColour(cr, colours.background);
    cairo_paint(cr);
    const double margin = 20;
    double y = 24;
    {
        auto title = layout(cr, spec.title, 22, "Bold");
        setColour(cr, colours.text);
        cairo_move_to(cr, margin, y);
        pango_cairo_show_layout(cr, title.get());
        y += 44;
    }

    static constexpr double sizes[] = {11, 13, 15, 17};
    std::vector<PlacedText> placed;
    int index = 0;
    for (const ScreenRow& row : spec.rows) {
        // Each row takes the next size of the cycle: with a shift of 1 the first four rows start
        // from 13, 15, 17 and 11. The shift must not be negative, since the sum is used as an
        // index.
        double size = sizes[(index + spec.sizeShift) % 4];
        Layout value = layout(cr, row.value, size, "Medium");
        PangoRectangle ink, logical;
        pango_layout_get_extents(value.get(), &ink, &logical);
        // Steps down the cycle, 17, 15, 13, 11, until the value fits. On a screen 393 points wide
        // the limit is 393 - 40 - 16 = 337 points. Pango measures in units of 1/PANGO_SCALE, hence
        // the division.
        while (logical.width / double(PANGO_SCALE) > spec.widthPt - 2 * margin - 16 && size > 11) {
            size -= 2;
            value = layout(cr, row.value, size, "Medium");
            pango_layout_get_extents(value.get(), &ink, &logical);
        }
        if (logical.width / double(PANGO_SCALE) > spec.widthPt - 2 * margin - 16)
            throw std::runtime_error("value too wide for the screen: " + row.value);
        auto label = layout(cr, row.label, 12, "Regular");
        PangoRectangle labelInk, labelLogical;
        pango_layout_get_extents(label.get(), &labelInk, &labelLogical);
        // Spacing uses the logical heights, which cover the full line whatever letters it holds,
        // so cards do not change height with the ink of their text.
        const double labelHeight = labelLogical.height / double(PANGO_SCALE);
        const double valueHeight = logical.height / double(PANGO_SCALE);
        const double cardHeight = 10 + labelHeight + 4 + valueHeight + 10;
        // Checked before the card is drawn, so a row that would run off the bottom is refused, not
        // cut off.
        if (y + cardHeight > spec.heightPt)
            throw std::runtime_error("too many rows for the screen");

        setColour(cr, colours.card);
        // The card reaches 8 points beyond the text margin on both sides, from 12 to 381 on a
        // screen 393 points wide.
        cairo_rectangle(cr, margin - 8, y, spec.widthPt - 2 * margin + 16, cardHeight);
        cairo_fill(cr);
        setColour(cr, colours.secondary);
        cairo_move_to(cr, margin, y + 10);
        pango_cairo_show_layout(cr, label.get());
        const double valueY = y + 10 + labelHeight + 4;
        setColour(cr, row.kind == SensitiveKind::email ? colours.accent : colours.text);
        cairo_move_to(cr, margin, valueY);
        pango_cairo_show_layout(cr, value.get());
        // Ink offsets are relative to the layout's origin, so the drawing position is added: an
        // ink.x of 1024 units is 1 point and puts the box's left edge at 21. The size stored is
        // the one left after any shrinking.
        placed.push_back({row,
                          Rect(margin + ink.x / double(PANGO_SCALE), valueY + ink.y / double(PANGO_SCALE),
                               ink.width / double(PANGO_SCALE), ink.height / double(PANGO_SCALE)),
                          size});
        y += cardHeight + 8;
        ++index;
    }
    cairo_surface_flush(surface.get());
    // Cairo keeps errors in the surface instead of throwing, so a surface that could not be
    // created is also reported here.
    if (cairo_surface_write_to_png(surface.get(), png.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + png.string());
    return placed;
}

void encodeScreens(const std::vector<std::filesystem::path>& pngs, double secondsEach,
                   const std::filesystem::path& movie) {
    // A concat list of stills, each for its time (the last named twice, as the demuxer wants).
    const auto list = movie.parent_path() / (movie.stem().string() + ".txt");
    {
        // The inner block closes the list, and so writes it out in full, before ffmpeg reads it.
        // There must be at least one picture, because the last is named again.
        std::ofstream out(list);
        for (const auto& png : pngs)
            out << "file '" << png.string() << "'\nduration " << secondsEach << "\n";
        out << "file '" << pngs.back().string() << "'\n";
    }
    const auto ffmpeg = Shell::find("ffmpeg", {"/usr/bin/ffmpeg"});
    if (!ffmpeg)
        throw std::runtime_error("ffmpeg is not installed");
    // x264 picks its threads, and with them its decisions, from the machine's cores: a fixed count
    // gives the same movie on two cores as on eight, so recognition is judged on the same pictures.
    std::vector<std::string> arguments{"-v",    "error", "-y", "-f",         "concat",
                                       "-safe", "0",     "-i", list.string()};
    // yuv420p stores colour at half size both ways, so odd sizes are padded by one pixel: 1179
    // becomes 1180, while 2556 stays. The fps filter repeats each still to fill its time, about 60
    // frames for 2 seconds.
    arguments.insert(arguments.end(),
                     {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2,fps=30", "-c:v", "libx264", "-preset", "veryfast",
                      "-threads", "12", "-pix_fmt", "yuv420p", movie.string()});
    const auto result = Shell::run(*ffmpeg, arguments);
    if (!result.succeeded())
        throw std::runtime_error("ffmpeg failed: " + result.stderr);
}

}  // namespace clipmoor::testing
