/*
 * Turns SVG drawings held in memory into pixmaps and icons. A symbol is looked up by name, its
 * colour placeholder is replaced, the fragment is wrapped in an SVG root and rendered, and the
 * result is kept in Qt's application-wide pixmap cache. symbolIcon() builds a multi-size icon from
 * such pixmaps, while appIcon() renders its own complete drawing in fixed colours, without the
 * cache. An unknown name is not an error: it yields an empty drawing, and from that a null pixmap.
 */
#include "AppViews/kit/KitIcons.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <array>
#include <utility>

namespace clipmoor::kit {
namespace {

// 24 × 24 drawings; "C" stands for the colour, filled in when drawn.
constexpr std::
    array<std::pair<std::string_view, std::string_view>, 59>
        symbols{
            {
                {"square.grid.2x2",
                 R"(<g fill="none" stroke="C" stroke-width="1.8"><rect x="3" y="3" width="7.5" height="7.5" rx="1.5"/><rect x="13.5" y="3" width="7.5" height="7.5" rx="1.5"/><rect x="3" y="13.5" width="7.5" height="7.5" rx="1.5"/><rect x="13.5" y="13.5" width="7.5" height="7.5" rx="1.5"/></g>)"},
                {"record.circle.fill",
                 R"(<circle cx="12" cy="12" r="10" fill="C"/><circle cx="12" cy="12" r="4.5" fill="#fff"/>)"},
                {"waveform.path.ecg",
                 R"(<path d="M2 12h4l2.5-6 4 13 3-9 1.5 2H22" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>)"},
                {"macwindow",
                 R"(<g fill="none" stroke="C" stroke-width="1.8"><rect x="2.5" y="4" width="19" height="16" rx="2.5"/><path d="M2.5 8.5h19"/></g><circle cx="5.5" cy="6.3" r=".9" fill="C"/><circle cx="8.2" cy="6.3" r=".9" fill="C"/>)"},
                {"iphone",
                 R"(<rect x="6.5" y="2" width="11" height="20" rx="2.5" fill="none" stroke="C" stroke-width="1.8"/><path d="M10.5 4.5h3" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"},
                {"exclamationmark.triangle.fill",
                 R"(<path d="M12 2.5 1.8 20.5h20.4z" fill="C" stroke="C" stroke-width="1.5" stroke-linejoin="round"/><path d="M12 9v5.5" stroke="#fff" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="17.5" r="1.2" fill="#fff"/>)"},
                {"checkmark.circle.fill",
                 R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="M7.5 12.5l3 3 6-6.5" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
                {"arrow.triangle.2.circlepath",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M19.5 10A7.5 7.5 0 0 0 6 7.5"/><path d="M4.5 14A7.5 7.5 0 0 0 18 16.5"/><path d="M3.5 5v3.5H7"/><path d="M20.5 19v-3.5H17"/></g>)"},
                {"square.and.arrow.down",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M8 9H5.5v11.5h13V9H16"/><path d="M12 2.5v11"/><path d="M8.5 10.5 12 14l3.5-3.5"/></g>)"},
                {"film.stack",
                 R"(<g fill="none" stroke="C" stroke-width="1.5"><rect x="3" y="7" width="18" height="14" rx="2"/><path d="M5 4.5h14M7 2h10M3 11h18M3 17h18M8 7v14M16 7v14"/></g>)"},
                {"folder",
                 R"(<path d="M2.5 6.5a2 2 0 0 1 2-2h4.5l2 2.5h8.5a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>)"},
                {"arrow.up.arrow.down",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M8 20V4M4 8l4-4 4 4"/><path d="M16 4v16M12 16l4 4 4-4"/></g>)"},
                {"doc.on.doc",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"><rect x="8" y="7" width="12" height="14.5" rx="2"/><path d="M16 7V4.5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2V15a2 2 0 0 0 2 2h2"/></g>)"},
                {"checkmark",
                 R"(<path d="M4.5 12.5l5 5 10-11" fill="none" stroke="C" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)"},
                {"drop.halffull",
                 R"(<path d="M12 2.5C8 8 5.5 11.5 5.5 15a6.5 6.5 0 0 0 13 0C18.5 11.5 16 8 12 2.5z" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 21.5a6.5 6.5 0 0 1-6.5-6.5c0-1 .2-2 .7-3h11.6c.5 1 .7 2 .7 3a6.5 6.5 0 0 1-6.5 6.5z" fill="C"/>)"},
                {"magnifyingglass", R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5 21 21"/></g>)"},
                {"eye",
                 R"(<g fill="none" stroke="C" stroke-width="1.8"><path d="M1.5 12S5.5 5 12 5s10.5 7 10.5 7-4 7-10.5 7S1.5 12 1.5 12z"/><circle cx="12" cy="12" r="3.2"/></g>)"},
                {"eye.slash",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><path d="M1.5 12S5.5 5 12 5s10.5 7 10.5 7-4 7-10.5 7S1.5 12 1.5 12z"/><circle cx="12" cy="12" r="3.2"/><path d="M3 3l18 18"/></g>)"},
                {"trash",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"><path d="M3.5 6h17M9 6V3.5h6V6M5.5 6l1 15h11l1-15M10 10v7M14 10v7"/></g>)"},
                {"play.circle",
                 R"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="C" stroke-width="1.7"/><path d="M10 8v8l6-4z" fill="C"/>)"},
                {"stop.circle.fill",
                 R"(<circle cx="12" cy="12" r="10" fill="C"/><rect x="8.5" y="8.5" width="7" height="7" rx="1" fill="#fff"/>)"},
                {"speaker.slash",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round" stroke-linecap="round"><path d="M4 9h3.5L12 5v14l-4.5-4H4z"/><path d="M3 3l18 18"/></g>)"},
                {"waveform",
                 R"(<g stroke="C" stroke-width="1.8" stroke-linecap="round"><path d="M3 10v4M7 7v10M11 4v16M15 8v8M19 10v4"/></g>)"},
                {"speaker.wave.2",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round" stroke-linecap="round"><path d="M3 9h3.5L11 5v14l-4.5-4H3z"/><path d="M15 9a4 4 0 0 1 0 6M17.5 6.5a7.5 7.5 0 0 1 0 11"/></g>)"},
                {"film",
                 R"(<g fill="none" stroke="C" stroke-width="1.6"><rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7.5 4v16M16.5 4v16M3 9h4.5M3 15h4.5M16.5 9H21M16.5 15H21"/></g>)"},
                {"photo",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"><rect x="2.5" y="4.5" width="19" height="15" rx="2"/><path d="M2.5 16.5l5.5-5.5 4.5 4.5 3-3 6 6"/></g><circle cx="16" cy="9" r="1.7" fill="C"/>)"},
                {"doc.zipper",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"><path d="M6 2.5h8l4.5 4.5v14.5H6z"/><path d="M14 2.5V7h4.5"/></g><path d="M10 4h2M10 7h2M10 10h2M10 13h2" stroke="C" stroke-width="1.4"/><rect x="9.5" y="15" width="3" height="3.5" rx=".8" fill="C"/>)"},
                {"doc.text",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round" stroke-linecap="round"><path d="M6 2.5h8l4.5 4.5v14.5H6z"/><path d="M14 2.5V7h4.5M9 12h6M9 15h6M9 18h4"/></g>)"},
                {"xmark.circle.fill",
                 R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="M8.5 8.5l7 7M15.5 8.5l-7 7" stroke="#fff" stroke-width="2" stroke-linecap="round"/>)"},
                {"clock.arrow.circlepath",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3"/><path d="M6.5 2.8v4h4"/><path d="M12 8v4.5l3 2"/></g>)"},
                {"arrow.down.doc",
                 R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round" stroke-linecap="round"><path d="M6 2.5h8l4.5 4.5v14.5H6z"/><path d="M14 2.5V7h4.5M12 10v7M9 14.5l3 3 3-3"/></g>)"},
                {"paperclip",
                 R"(<path d="M19 11.5l-7.5 7.5a5 5 0 0 1-7-7L12 4.5a3.3 3.3 0 0 1 4.7 4.7l-7.3 7.3a1.7 1.7 0 0 1-2.4-2.4l6.8-6.8" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)"},
                {"exclamationmark.triangle", R"(<path d="M12 3 2.5 20h19z" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/><path d="M12 9.5v5" stroke="C" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="17.3" r="1.1" fill="C"/>)"},
                {"sparkles",
                 R"(<path d="M10 3l1.8 5.2L17 10l-5.2 1.8L10 17l-1.8-5.2L3 10l5.2-1.8z" fill="C"/><path d="M18 14l.9 2.1 2.1.9-2.1.9L18 20l-.9-2.1-2.1-.9 2.1-.9z" fill="C"/>)"},
                {"paperplane",
                 R"(<path d="M21.5 2.5 2.5 10l7 3.5 3.5 7zM9.5 13.5 21.5 2.5" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/>)"},
                {"arrow.clockwise",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M17.5 2.8v4h-4"/></g>)"},
                {"chevron.down",
                 R"(<path d="M6 9.5l6 6 6-6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
                {"chevron.up",
                 R"(<path d="M6 14.5l6-6 6 6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
                {"xmark",
                 R"(<path d="M6 6l12 12M18 6 6 18" stroke="C" stroke-width="2" stroke-linecap="round"/>)"},
                {"photo.stack",
                 R"(<g fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"><rect x="2.5" y="7" width="16" height="13.5" rx="2"/><path d="M6 4h13.5a2 2 0 0 1 2 2v10"/><path d="M2.5 17l4.5-4.5 4 4 2.5-2.5 5 4.5"/></g>)"},
                {"app",
                 R"(<rect x="3.5" y="3.5" width="17" height="17" rx="4.5" fill="none" stroke="C" stroke-width="1.8"/>)"},
                {"xmark.octagon.fill",
                 R"(<path d="M8 2.5h8l5.5 5.5v8L16 21.5H8L2.5 16V8z" fill="C"/><path d="M9 9l6 6M15 9l-6 6" stroke="#fff" stroke-width="2" stroke-linecap="round"/>)"},
                {"square.and.arrow.up",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M8 9H5.5v11.5h13V9H16"/><path d="M12 14V2.5"/><path d="M8.5 6 12 2.5 15.5 6"/></g>)"},
                {"stop.fill", R"(<rect x="4.5" y="4.5" width="15" height="15" rx="2.5" fill="C"/>)"},
                {"gearshape",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"><path d="M10.3 2.5h3.4l.6 2.6 1.9.8 2.3-1.4 2.4 2.4-1.4 2.3.8 1.9 2.6.6v3.4l-2.6.6-.8 1.9 1.4 2.3-2.4 2.4-2.3-1.4-1.9.8-.6 2.6h-3.4l-.6-2.6-1.9-.8-2.3 1.4-2.4-2.4 1.4-2.3-.8-1.9-2.6-.6v-3.4l2.6-.6.8-1.9-1.4-2.3 2.4-2.4 2.3 1.4 1.9-.8z"/><circle cx="12" cy="12" r="3.3"/></g>)"},
                {"hand.raised",
                 R"(<path d="M7.5 12.5V5.8a1.4 1.4 0 0 1 2.8 0v5.2V4a1.4 1.4 0 0 1 2.8 0v7V5a1.4 1.4 0 0 1 2.8 0v7.5V8.3a1.4 1.4 0 0 1 2.8 0V15a6.5 6.5 0 0 1-6.5 6.5h-.6a6.4 6.4 0 0 1-5-2.4l-3.1-4a1.5 1.5 0 0 1 2.3-1.9z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round"/>)"},
                {"accessibility",
                 R"(<circle cx="12" cy="12" r="10" fill="none" stroke="C" stroke-width="1.7"/><circle cx="12" cy="6.8" r="1.6" fill="C"/><path d="M6.5 9.3 12 10.5l5.5-1.2M12 10.5v3.8l-2.7 4.5M12 14.3l2.7 4.5" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)"},
                {"rectangle.dashed.badge.record", R"(<path d="M13.5 4.5h-2.5M8 4.5H5a2.5 2.5 0 0 0-2.5 2.5v2M2.5 12v3M2.5 18a2.5 2.5 0 0 0 2.5 2.5h3M11 20.5h3M21.5 10V7A2.5 2.5 0 0 0 19 4.5h-2" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round"/><circle cx="18.5" cy="17.5" r="4" fill="C"/>)"},
                {"play.fill",
                 R"(<path d="M7 4.2v15.6a1 1 0 0 0 1.5.9l12.6-7.8a1 1 0 0 0 0-1.8L8.5 3.3A1 1 0 0 0 7 4.2z" fill="C"/>)"},
                {"pause.fill",
                 R"(<rect x="5.5" y="4" width="4.5" height="16" rx="1.2" fill="C"/><rect x="14" y="4" width="4.5" height="16" rx="1.2" fill="C"/>)"},
                {"gobackward",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M5.6 7.5A8.5 8.5 0 1 1 3.5 13"/><path d="M5.5 3v4.5H10"/></g>)"},
                {"goforward",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M18.4 7.5A8.5 8.5 0 1 0 20.5 13"/><path d="M18.5 3v4.5H14"/></g>)"},
                {"arrow.uturn.backward",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M4.5 9.5h10a5 5 0 0 1 0 10H9"/><path d="M8.5 5.5l-4 4 4 4"/></g>)"},
                {"arrow.uturn.forward",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M19.5 9.5h-10a5 5 0 0 0 0 10H15"/><path d="M15.5 5.5l4 4-4 4"/></g>)"},
                {"paintpalette",
                 R"(<path d="M12 2.5a9.5 9.5 0 0 0 0 19c1.3 0 2.1-.8 2.1-1.9 0-.6-.3-1-.6-1.4-.3-.4-.6-.8-.6-1.4 0-1.1.9-2 2-2h2.4a4.2 4.2 0 0 0 4.2-4.2c0-4.5-4.3-8.1-9.5-8.1z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><circle cx="7" cy="11.5" r="1.5" fill="C"/><circle cx="9" cy="7" r="1.5" fill="C"/><circle cx="14.5" cy="6.5" r="1.5" fill="C"/><circle cx="18" cy="10" r="1.5" fill="C"/>)"},
                {"camera.viewfinder",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M2.5 7.5v-3a2 2 0 0 1 2-2h3M16.5 2.5h3a2 2 0 0 1 2 2v3M21.5 16.5v3a2 2 0 0 1-2 2h-3M7.5 21.5h-3a2 2 0 0 1-2-2v-3"/><path d="M6.5 9.5a1 1 0 0 1 1-1h2l1-1.5h3l1 1.5h2a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1z"/><circle cx="12" cy="12.3" r="2.1"/></g>)"},
                {"captions.bubble",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M5.5 4h13a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3H12l-4 4v-4H5.5a3 3 0 0 1-3-3V7a3 3 0 0 1 3-3z"/><path d="M6.5 9h5M14 9h3.5M6.5 12.5h8.5"/></g>)"},
                {"music.note",
                 R"(<path d="M9 18V4.5l10-2V16" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><ellipse cx="6.3" cy="18" rx="2.9" ry="2.4" fill="C"/><ellipse cx="16.3" cy="16" rx="2.9" ry="2.4" fill="C"/>)"},
                {"gauge.with.dots.needle.67percent",
                 R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><path d="M3.5 18a8.5 8.5 0 1 1 17 0"/><path d="M12 17.5l3.2-5"/></g><circle cx="12" cy="17.5" r="1.7" fill="C"/><circle cx="6.7" cy="15.5" r="1" fill="C"/><circle cx="8" cy="11.5" r="1" fill="C"/><circle cx="12" cy="10" r="1" fill="C"/><circle cx="17.3" cy="15.5" r="1" fill="C"/>)"},
            }};

// A complete document with its own root and a 256 unit view box, unlike the symbols, which are
// fragments wrapped at drawing time. The raw string needs its own delimiter because the drawing
// contains a closing parenthesis followed by a quote, in the gradient reference, which would end a
// plain raw string early. The symbols use the plain form, so none of them may contain that pair.
constexpr std::string_view appIconDrawing =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#1f9e73"/><stop offset="1" stop-color="#6b5cff"/></linearGradient></defs><rect x="12" y="12" width="232" height="232" rx="54" fill="url(#g)"/><rect x="50" y="80" width="112" height="96" rx="20" fill="none" stroke="#fff" stroke-width="14"/><path d="M166 116l40-24v72l-40-24z" fill="#fff" stroke="#fff" stroke-width="6" stroke-linejoin="round"/><circle cx="106" cy="128" r="17" fill="#fff"/></svg>)svg";

// The match is exact, including case, and the first entry wins if a name occurs twice. The
// returned view points into a string literal, so it stays valid for the whole run and callers need
// not copy it.
std::string_view drawing(std::string_view name) {
    for (const auto& [symbol, svg] : symbols)
        if (symbol == name)
            return svg;
    // An empty view is the sign for an unknown name, which is why an entry in the table must never
    // have an empty drawing.
    return {};
}

}  // namespace

// Tells in advance whether symbolPixmap() has something to draw, since both rely on the same
// lookup.
bool hasSymbol(std::string_view name) {
    return !drawing(name).empty();
}

// The size is in logical pixels and is the side of a square; the ratio says how many device pixels
// go into each. Size 16 at ratio 2 is drawn with 32 by 32 pixels but still takes up 16 by 16 in a
// layout.
QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio) {
    const std::string_view svg = drawing(name);
    // Checked before the cache is consulted, so no empty result is ever stored. A size of zero or
    // less would also give a pixmap that cannot be painted on.
    if (svg.empty() || size <= 0)
        return {};
    // Cards draw the same few symbols on every frame: each is drawn from its SVG once.
    const QString cacheKey = QStringLiteral("clipmoor-symbol:%1:%2:%3:%4")
                                 .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                                 .arg(color.name(QColor::HexArgb))
                                 .arg(size)
                                 .arg(devicePixelRatio);
    // The key holds everything the pixels depend on: name, colour with alpha, size and ratio. A
    // new input that changes the drawing has to join the key, or an old picture would be returned
    // for it. The cache may drop entries at any time, in which case the symbol is simply drawn
    // again.
    if (QPixmap kept; QPixmapCache::find(cacheKey, &kept))
        return kept;
    QString body = QString::fromUtf8(svg.data(), static_cast<qsizetype>(svg.size()));
    // The quotes are part of the search text, so only attribute values are replaced. A capital C
    // inside path data, where it is the curve command, stays as it is: in the drop symbol the path
    // keeps its curves while its stroke and fill take the colour. Parts given as #fff stay white
    // whatever colour is asked for. The colour goes in without its alpha, which is applied on the
    // root below.
    body.replace(QStringLiteral("\"C\""), QStringLiteral("\"%1\"").arg(color.name(QColor::HexRgb)));
    // The alpha becomes the opacity of the whole drawing, so white details fade together with the
    // coloured parts. With an alpha of 0.5 a white tick on a filled circle is half transparent as
    // well. The body is inserted last, so no later arg() call can mistake a percent sign in it for
    // a placeholder.
    const QString document =
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" opacity="%1">%2</svg>)")
            .arg(color.alphaF())
            .arg(body);
    // The document is parsed again for each pixmap that is not in the cache; this and the
    // rendering are the work the cache saves.
    QSvgRenderer renderer(document.toUtf8());
    // Rounded because ratios can be fractional: size 16 at 1.25 gives 20, and size 15 at 1.5 gives
    // 22.5, which becomes 23.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    // A new pixmap starts with undefined contents, so it must be cleared before drawing or the
    // area around the symbol could show leftovers.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Rendering fills the whole pixmap, scaling the 24 unit view box to it: at 48 pixels each unit
    // covers two.
    renderer.render(&painter);
    // The painter has to let go of the pixmap before it is changed, cached and returned.
    painter.end();
    // Set only after drawing, so that the painter above worked in plain device pixels. From here
    // on the pixmap reports its logical size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Whether or not the cache accepts it, the pixmap is returned, so a refusal costs only another
    // drawing next time.
    QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

// Nothing is cached here, so each call parses the drawing and renders all sizes again; a caller
// that needs the icon often should keep it.
QIcon appIcon() {
    // fromRawData() does not copy the bytes. That works because the drawing is a constant that
    // lives longer than the renderer.
    QSvgRenderer renderer(
        QByteArray::fromRawData(appIconDrawing.data(), static_cast<qsizetype>(appIconDrawing.size())));
    QIcon icon;
    // Each size is rendered from the vector drawing instead of being scaled from a larger picture.
    // At 256 one unit of the drawing is one pixel; at 16 a pixel covers 16 units.
    for (int size : {16, 24, 32, 48, 64, 96, 128, 192, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Ends the painting before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// An unknown name adds only null pixmaps, which QIcon ignores, so the icon stays null instead of
// showing an empty square.
QIcon symbolIcon(std::string_view name, const QColor& color, const QColor& selectedColor) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        // Added without a mode, this pixmap serves as the normal one. It comes through the cache,
        // so building the same icon again is cheap while the entries last.
        icon.addPixmap(symbolPixmap(name, color, size));
        // A default-constructed QColor is invalid and means that no separate selected picture is
        // wanted; Qt then derives the selected look from the normal pixmap. A valid colour gives a
        // second pixmap at every size, for instance to keep a symbol legible on a highlighted row.
        if (selectedColor.isValid())
            icon.addPixmap(symbolPixmap(name, selectedColor, size), QIcon::Selected);
    }
    return icon;
}

}  // namespace clipmoor::kit
