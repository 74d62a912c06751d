#include "RenderCore/PangoTextSetter.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace clipmoor {
namespace {

// Beyond these a size cannot become a bitmap, and pango's integer units would overflow.
constexpr double largestFontSize = 100000;
constexpr double widestWrap = 1000000;

// The fontconfig configuration of one font set, made once per process and kept for its life: fontconfig
// configurations may be shared between threads, and pango keeps a reference to every configuration it is
// given, so one per set keeps that bounded.
struct SharedConfig {
    FcConfig* config = nullptr;
    std::size_t loaded = 0;
};

const SharedConfig& sharedConfig(const FontFiles& files) {
    static std::mutex lock;
    // Never destroyed: threads may still be measuring while the process exits.
    static auto* configs = new std::map<std::vector<std::string>, SharedConfig>();
    const std::lock_guard guard(lock);
    auto [entry, made] = configs->try_emplace(files.paths);
    if (made) {
        entry->second.config = FcConfigCreate();
        for (const auto& path : files.paths) {
            if (FcConfigAppFontAddFile(entry->second.config, reinterpret_cast<const FcChar8*>(path.c_str())))
                ++entry->second.loaded;
        }
    }
    return entry->second;
}

// One thread's font map and context for one font set.
class ThreadFonts {
  public:
    explicit ThreadFonts(FontFiles files) : files_(std::move(files)) {
        const SharedConfig& shared = sharedConfig(files_);
        loaded_ = shared.loaded;
        map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), shared.config);
        context_ = pango_font_map_create_context(map_);
        // Unhinted metrics at fractional positions: sizes scale with the font size and do not depend
        // on the machine's font settings.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_, FALSE);
    }
    ThreadFonts(const ThreadFonts&) = delete;
    ThreadFonts& operator=(const ThreadFonts&) = delete;
    ~ThreadFonts() {
        g_object_unref(context_);
        // Fonts the map has handed out keep it alive; shutting it down lets go of them.
        pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map_));
        g_object_unref(map_);
    }

    const FontFiles& files() const { return files_; }
    bool anyLoaded() const { return loaded_ > 0; }
    bool allLoaded() const { return loaded_ == files_.paths.size(); }
    PangoContext* context() const { return context_; }

  private:
    FontFiles files_;
    std::size_t loaded_ = 0;
    PangoFontMap* map_ = nullptr;
    PangoContext* context_ = nullptr;
};

ThreadFonts& threadFonts(const FontFiles& files) {
    thread_local std::vector<std::unique_ptr<ThreadFonts>> sets;
    for (const auto& set : sets) {
        if (set->files() == files)
            return *set;
    }
    sets.push_back(std::make_unique<ThreadFonts>(files));
    return *sets.back();
}

const char* familyList(FontFamily family) {
    switch (family) {
        case FontFamily::system:
            return "Inter,DejaVu Sans";
        case FontFamily::helvetica:
            return "DejaVu Sans";
        case FontFamily::monospaced:
            return "DejaVu Sans Mono";
    }
    return "DejaVu Sans";
}

PangoWeight pangoWeight(CaptionWeight weight) {
    switch (weight) {
        case CaptionWeight::regular:
            return PANGO_WEIGHT_NORMAL;
        case CaptionWeight::medium:
            return PANGO_WEIGHT_MEDIUM;
        case CaptionWeight::semibold:
            return PANGO_WEIGHT_SEMIBOLD;
        case CaptionWeight::bold:
            return PANGO_WEIGHT_BOLD;
        case CaptionWeight::heavy:
            return PANGO_WEIGHT_ULTRABOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

FontFiles FontFiles::installed() {
    const std::string inter = "/usr/share/fonts/opentype/inter/Inter-";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    return FontFiles{{inter + "Regular.otf", inter + "Medium.otf", inter + "SemiBold.otf", inter + "Bold.otf",
                      inter + "ExtraBold.otf", dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSans-Bold.ttf",
                      dejavu + "DejaVuSansMono.ttf"}};
}

PangoTextSetter::PangoTextSetter(FontFiles files) : files_(std::move(files)) {}

bool PangoTextSetter::ready() const {
    return threadFonts(files_).allLoaded();
}

namespace {

using Layout = std::unique_ptr<PangoLayout, GObjectUnref>;

// The text set as `measure` and `draw` set it; none when it cannot be set.
Layout setText(const FontFiles& files, std::string_view text, const TextStyle& style, double wrapWidth) {
    if (!(style.size > 0 && style.size <= largestFontSize) || !(wrapWidth > 0) || std::isnan(wrapWidth))
        return nullptr;
    ThreadFonts& fonts = threadFonts(files);
    if (!fonts.anyLoaded())
        return nullptr;

    Layout layout(pango_layout_new(fonts.context()));
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> font(pango_font_description_new());
    pango_font_description_set_family_static(font.get(), familyList(style.family));
    pango_font_description_set_weight(font.get(), pangoWeight(style.weight));
    pango_font_description_set_absolute_size(font.get(), style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(std::min(wrapWidth, widestWrap) * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(
        layout.get(), style.alignment == TextAlignment::center ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    if (style.lineHeightMultiple > 0 && std::isfinite(style.lineHeightMultiple))
        pango_layout_set_line_spacing(layout.get(), static_cast<float>(style.lineHeightMultiple));
    // Plain text only: the caption is never read as markup. Invalid bytes (and NUL) become U+FFFD.
    std::unique_ptr<gchar, GFree> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    pango_layout_set_text(layout.get(), valid.get(), -1);
    return layout;
}

}  // namespace

std::optional<Size> PangoTextSetter::measure(std::string_view text, const TextStyle& style,
                                             double wrapWidth) const {
    if (text.empty()) {
        if (!(style.size > 0 && style.size <= largestFontSize) || !(wrapWidth > 0) || std::isnan(wrapWidth) ||
            !threadFonts(files_).anyLoaded())
            return std::nullopt;
        return Size{0, 0};
    }
    const Layout layout = setText(files_, text, style, wrapWidth);
    if (!layout)
        return std::nullopt;
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return Size{static_cast<double>(logical.width) / PANGO_SCALE,
                static_cast<double>(logical.height) / PANGO_SCALE};
}

bool PangoTextSetter::draw(Bitmap& target, Point origin, std::string_view text, const TextStyle& style,
                           double wrapWidth, const CaptionColor& color) const {
    const Layout layout = setText(files_, text, style, wrapWidth);
    if (!layout)
        return false;
    if (text.empty() || target.empty())
        return true;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(target.data(), CAIRO_FORMAT_ARGB32, target.width(),
                                            target.height(), static_cast<int>(target.stride()));
    cairo_t* cr = cairo_create(surface);
    // The layout's lines sit inside its wrap width; its logical box starts where the widest line does.
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    cairo_translate(cr, origin.x - static_cast<double>(logical.x) / PANGO_SCALE,
                    origin.y - static_cast<double>(logical.y) / PANGO_SCALE);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    pango_cairo_update_context(cr, pango_layout_get_context(layout.get()));
    pango_layout_context_changed(layout.get());
    pango_cairo_show_layout(cr, layout.get());
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return drawn;
}

}  // namespace clipmoor
