/*
 * Works out the size, rounding, text boxes and place of caption, card and cursor images, without
 * drawing them. Artwork::make drives it: each cue becomes a pill or a caption image and each text
 * card a centred sprite, all sized from what the TextSetter measures. A sprite's frame is in
 * output pixels, while its text boxes count from the top-left corner of its own bitmap. Where text
 * cannot be measured or a bitmap would be too small or too large, the result is empty and the
 * entry is kept, so sprites share the index of their cue or card.
 */
#include "RenderCore/Artwork.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/text/TrimmedText.h"

namespace clipmoor {
namespace {

// Cairo's largest image surface side.
constexpr double largestBitmapSide = 32767;

// NaN fails each comparison, so a size that came out of bad arithmetic is refused like one that is
// too large.
bool bitmapPossible(double width, double height) {
    return width >= 1 && height >= 1 && width <= largestBitmapSide && height <= largestBitmapSide;
}

// A text box given from the bitmap's bottom-left corner (how the sizes are defined) turned to a box from
// its top-left corner.
Rect boxFromBottom(double bitmapHeight, double x, double bottomY, Size rounded) {
    // In a bitmap 100 high, a box 30 high standing 20 above the bottom gets y = 100 - 20 - 30 =
    // 50.
    return Rect(x, bitmapHeight - bottomY - rounded.height, rounded.width, rounded.height);
}

// Whole pixels, never less than the measured text: 41.2 becomes 42.
Size roundedUp(Size size) {
    return Size{std::ceil(size.width), std::ceil(size.height)};
}

}  // namespace

// The centred base style; callers change the alignment or line height where they need to.
TextStyle Artwork::font(CaptionWeight weight, double size) {
    return TextStyle{FontFamily::system, weight, size, TextAlignment::center, 0};
}

std::optional<SpriteArt> Artwork::pill(const TextSetter& setter, std::string_view text, double fontSize,
                                       double maxWidth, CaptionColor fill) {
    const double f = fontSize;
    // Written as a negation so that NaN is turned away along with zero and negative sizes.
    if (!(f > 0))
        return std::nullopt;
    const TextStyle style = font(CaptionWeight::bold, f);
    // Leaves 0.75 f of padding on both sides but never wraps tighter than 4 f. At f = 40 a
    // maxWidth of 600 wraps at 540; a maxWidth of 200 would leave 140, so 160 is used and the pill
    // may end up wider than maxWidth.
    const double wrap = std::max(maxWidth - 1.5 * f, 4 * f);
    const auto measured = setter.measure(text, style, wrap);
    if (!measured)
        return std::nullopt;
    const double width = std::ceil(1.5 * f + measured->width);
    // The 0.84 f is the 0.42 f under the text, used for its box below, plus the same above it.
    const double height = std::ceil(0.84 * f + measured->height);
    if (!bitmapPossible(width, height))
        return std::nullopt;
    SpriteArt art;
    art.kind = SpriteArt::Kind::pill;
    art.size = Size{width, height};
    art.fill = fill;
    // One line is a full pill; more lines get modest corners.
    art.cornerRadius = measured->height / (1.25 * f) < 1.6 ? 0.5 * height : 0.6 * f;
    art.fontSize = f;
    // The wrap width used for measuring is stored with the text, since the box only fits if the
    // lines break in the same places.
    art.texts.push_back(SpriteText{std::string(text), style, wrap, CaptionColor::white(),
                                   boxFromBottom(height, 0.75 * f, 0.42 * f, roundedUp(*measured))});
    return art;
}

std::optional<SpriteArt> Artwork::captionImage(const TextSetter& setter, std::string_view text,
                                               const CaptionLook& look, double fontSize, double maxWidth) {
    const double f = fontSize;
    if (!(f > 0))
        return std::nullopt;
    const bool lowerThird = look.preset == CaptionPreset::lowerThird;
    double vertical = 0.35 * f;
    double horizontal = 0.4 * f;
    double accent = 0;
    // The accent stripe exists only for a lower third with a background; a lower third without one
    // keeps the small default padding and differs only in its left alignment.
    if (look.background && lowerThird) {
        vertical = 0.55 * f;
        horizontal = 0.9 * f;
        accent = 0.2 * f;
    } else if (look.background) {
        vertical = 0.42 * f;
        horizontal = 0.75 * f;
    }
    TextStyle style = font(look.weight, f);
    style.alignment = lowerThird ? TextAlignment::left : TextAlignment::center;
    style.lineHeightMultiple = 1.0;
    // The accent takes its width from the text. For a lower third with a background, f = 40 and
    // maxWidth = 600, the padding is 2 × 36 and the accent 8, so the text wraps at 520.
    const double wrap = std::max(maxWidth - 2 * horizontal - accent, 4 * f);
    const auto measured = setter.measure(text, style, wrap);
    if (!measured)
        return std::nullopt;
    const Size textSize = roundedUp(*measured);
    const double width = std::ceil(2 * horizontal + textSize.width + accent);
    const double height = std::ceil(2 * vertical + textSize.height);
    if (!bitmapPossible(width, height))
        return std::nullopt;
    SpriteArt art;
    art.kind = SpriteArt::Kind::caption;
    art.size = Size{width, height};
    art.fill = look.background;
    art.accentWidth = accent;
    art.fontSize = f;
    art.textShadow = !look.background;
    if (look.background) {
        // Dividing by 1.25 f estimates the number of lines: at f = 40 a text 50 high counts as 1
        // and gets fully round ends, one 100 high counts as 2 and gets corners of 24. Without a
        // background the radius is not set here.
        art.cornerRadius = lowerThird ? 0.3 * f : textSize.height / (1.25 * f) < 1.6 ? 0.5 * height : 0.6 * f;
    }
    // The text starts after both the accent and the left padding, so the accent does not run under
    // it.
    art.texts.push_back(SpriteText{std::string(text), style, wrap, look.text,
                                   boxFromBottom(height, accent + horizontal, vertical, textSize)});
    return art;
}

std::optional<Sprite> Artwork::card(const TextSetter& setter, std::string_view title,
                                    const std::optional<std::string>& subtitle, double width, double height) {
    // Type sizes follow the shorter side, so portrait and landscape outputs of the same format
    // match: 1920 × 1080 gives a title of 92 and a subtitle of 43.
    const double m = std::min(width, height);
    TextStyle titleStyle = font(CaptionWeight::heavy, std::round(0.085 * m));
    titleStyle.lineHeightMultiple = 0.95;
    const double f = titleStyle.size;
    const double wrap = 0.8 * width;
    const auto titleSize = setter.measure(title, titleStyle, wrap);
    if (!titleSize)
        return std::nullopt;
    const Size titleBox = roundedUp(*titleSize);

    // A subtitle of white space alone is no subtitle: no gap is left for it.
    const std::string sub = subtitle ? unicode::trimmed(*subtitle) : std::string();
    TextStyle subStyle = font(CaptionWeight::medium, std::round(0.04 * m));
    subStyle.lineHeightMultiple = 1.0;
    Size subBox;
    double gap = 0;
    if (!sub.empty()) {
        const auto subSize = setter.measure(sub, subStyle, wrap);
        // A subtitle that cannot be measured drops the whole card, not just the subtitle.
        if (!subSize)
            return std::nullopt;
        subBox = roundedUp(*subSize);
        gap = 0.7 * subStyle.size;
    }

    const double p = 0.4 * f;
    const double bitmapWidth = std::ceil(std::max(titleBox.width, subBox.width) + 2 * p);
    // Without a subtitle, gap and subBox are zero and drop out of the sum. With f = 92 (p = 36.8),
    // a title box 90 high, a gap of 30.1 and a subtitle box 50 high, 243.7 is rounded up to 244.
    const double bitmapHeight = std::ceil(2 * p + titleBox.height + gap + subBox.height);
    if (!bitmapPossible(bitmapWidth, bitmapHeight))
        return std::nullopt;

    SpriteArt art;
    art.kind = SpriteArt::Kind::card;
    art.size = Size{bitmapWidth, bitmapHeight};
    art.fontSize = f;
    art.textShadow = true;
    // Boxes are stacked from the bottom: padding, subtitle, gap, title. In the example of 244 the
    // title stands 116.9 above the bottom and gets y = 37.1, so the pixel fraction gained by
    // rounding up lands above the title.
    art.texts.push_back(SpriteText{
        std::string(title), titleStyle, wrap, CaptionColor::white(),
        boxFromBottom(bitmapHeight, (bitmapWidth - titleBox.width) / 2, p + gap + subBox.height, titleBox)});
    if (!sub.empty()) {
        art.texts.push_back(
            SpriteText{sub, subStyle, wrap, CaptionColor{1, 1, 1, 0.86},
                       boxFromBottom(bitmapHeight, (bitmapWidth - subBox.width) / 2, p, subBox)});
    }
    // Rounding the origin keeps the bitmap on whole output pixels; its sides are whole already.
    const Rect frame(std::round((width - bitmapWidth) / 2), std::round((height - bitmapHeight) / 2),
                     bitmapWidth, bitmapHeight);
    return Sprite{frame, std::move(art)};
}

std::optional<Size> Artwork::cursorImage(double height) {
    // The bitmap is larger than the height asked for: a height of 44 gives d = 2 and a bitmap of
    // 46 × 60. The height is tested only after this arithmetic, which for zero or less just yields
    // sizes that are then thrown away.
    const double d = height / 22;
    const double width = std::ceil(23 * d);
    const double bitmapHeight = std::ceil(30 * d);
    if (!(height > 0) || !bitmapPossible(width, bitmapHeight))
        return std::nullopt;
    return Size{width, bitmapHeight};
}

Artwork Artwork::make(const TextSetter& setter, const RenderOutput& output,
                      const std::vector<CaptionCue>& cues, std::optional<double> cursorSize,
                      const std::vector<std::optional<Rect>>& bands, const CaptionLayout& layout,
                      std::optional<Below> below, const std::vector<TextCard>& cards) {
    const double W = output.width;
    const double H = output.height;
    const SafeArea& safe = layout.safeArea;
    // The caption font size, followed by the usable width between the side margins, its left edge,
    // the widest caption text, and the top and bottom safe lines. Only the top line is rounded
    // here; the bottom one is rounded once a sprite's height is taken off.
    const double L = layout.fontSize(W, H);
    const double U = (1 - safe.left - safe.right) * W;
    const double X0 = safe.left * W;
    const double M = layout.maxTextWidth(W);
    const double T = std::round(std::max(0.0, safe.top * H));
    const double B = (1 - safe.bottom) * H;

    // With W = 1920 and side margins of 0.05, U is 1728 and X0 is 96, so a sprite 728 wide starts
    // at 596. Unequal margins shift the centre along with the usable area.
    const auto centredX = [&](double width) { return std::round((U - width) / 2 + X0); };
    // On the bottom safe line, or centred in the strip below a decorated recording when it fits there.
    const auto bottomY = [&](double height) {
        // Here lower is the smaller y. A strip from 900 to 1080 takes a sprite 80 high at y = 950;
        // one higher than 180 goes to the bottom safe line instead.
        if (below && below->upper - below->lower >= height)
            return std::round(below->lower + (below->upper - below->lower - height) / 2);
        return std::round(B - height);
    };

    Artwork artwork;
    artwork.captions.reserve(cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const CaptionCue& cue = cues[i];
        std::optional<Sprite> sprite;
        if (cue.look == CaptionLook::standard()) {
            // The list of bands may be shorter than the cues, or hold an empty entry for this one;
            // both lead to the normal place further down.
            if (i < bands.size() && bands[i]) {
                const Rect& band = *bands[i];
                // Picks a size from the height of the band, capped at the normal one: a band 100
                // high gives floor(42.86) = 42.
                const double s = std::min(std::floor(band.height * 0.9 / 2.1), L);
                const double w = std::min(band.width, M);
                // Text below 9 pixels or below 45% of the normal size is not worth squeezing in,
                // nor is a band narrower than about two letters; such a cue gets its normal size
                // and place.
                if (s >= 9 && s >= 0.45 * L && w > 2 * s) {
                    auto art = pill(setter, cue.text, s, w);
                    // The size was chosen from the band's height before the text was wrapped, so a
                    // text of several lines can still be too high. That pill is dropped and the
                    // cue is set again at full size; the extra pixel allows for rounding up.
                    if (art && art->size.height <= band.height + 1) {
                        const Rect frame(std::round(band.x + (band.width - art->size.width) / 2),
                                         std::round(band.y + (band.height - art->size.height) / 2),
                                         art->size.width, art->size.height);
                        sprite = Sprite{frame, std::move(*art)};
                    }
                }
            }
            if (!sprite) {
                if (auto art = pill(setter, cue.text, L, M)) {
                    const double y = cue.top ? T : bottomY(art->size.height);
                    // The frame reads the size before the art is moved into the sprite; keep that
                    // order.
                    sprite = Sprite{Rect(centredX(art->size.width), y, art->size.width, art->size.height),
                                    std::move(*art)};
                }
            }
        } else {
            const bool lowerThird = cue.look.preset == CaptionPreset::lowerThird;
            const double f = L * cue.look.fontScale();
            // Lower thirds wrap at three quarters of the normal text width.
            if (auto art = captionImage(setter, cue.text, cue.look, f, M * (lowerThird ? 0.75 : 1))) {
                const double width = art->size.width;
                const double height = art->size.height;
                double y = 0;
                switch (cue.slot()) {
                    case CaptionPosition::top:
                        y = T;
                        break;
                    case CaptionPosition::center:
                        y = std::round((H - height) / 2);
                        break;
                    case CaptionPosition::bottom:
                    case CaptionPosition::automatic:
                        y = bottomY(height);
                        break;
                }
                // A lower third sits against the left safe edge, whatever its width; its slot
                // still decides the height on screen.
                const double x = lowerThird ? std::round(X0) : centredX(width);
                sprite = Sprite{Rect(x, y, width, height), std::move(*art)};
            }
        }
        // Pushed even when empty, because cutFindings looks up captions by the index of their cue.
        artwork.captions.push_back(std::move(sprite));
    }

    artwork.cards.reserve(cards.size());
    for (const auto& textCard : cards)
        artwork.cards.push_back(card(setter, textCard.title, textCard.subtitle, W, H));

    // Sizes below 12 are raised to 12, which gives a bitmap of 13 × 17. The cursor can still come
    // back empty when the size asked for is too large.
    if (cursorSize)
        artwork.cursor = cursorImage(std::max(12.0, *cursorSize));
    return artwork;
}

JSONValue toJSON(const Sprite& sprite) {
    // Indexed by the numeric value of SpriteArt::Kind, so the names must stay in the order of that
    // enum and grow with it.
    static constexpr std::array<std::string_view, 3> kinds{"pill", "caption", "card"};
    // Unrounded, unlike the one-decimal geometry of documents: text boxes sit at fractional offsets.
    const auto rect = [](const Rect& r) { return JSONValue::array({r.x, r.y, r.width, r.height}); };
    JSONValue::Array texts;
    for (const auto& text : sprite.art.texts)
        texts.emplace_back(JSONValue::Object{{"text", text.text}, {"box", rect(text.box)}});
    return JSONValue(JSONValue::Object{{"frame", rect(sprite.frame)},
                                       {"kind", kinds[static_cast<std::size_t>(sprite.art.kind)]},
                                       {"font_size", sprite.art.fontSize},
                                       {"texts", std::move(texts)}});
}

}  // namespace clipmoor
