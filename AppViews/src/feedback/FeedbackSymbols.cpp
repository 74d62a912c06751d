#include "AppViews/feedback/FeedbackSymbols.h"

#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <utility>

#include "AppViews/kit/KitIcons.h"

namespace clipmoor::feedbackui {
namespace {

// 24 × 24 drawings in the kit's manner; "C" stands for the colour.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> drawings{{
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
    {"exclamationmark.triangle",
     R"(<path d="M12 3 2.5 20h19z" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/><path d="M12 9.5v5" stroke="C" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="17.3" r="1.1" fill="C"/>)"},
    {"sparkles",
     R"(<path d="M10 3l1.8 5.2L17 10l-5.2 1.8L10 17l-1.8-5.2L3 10l5.2-1.8z" fill="C"/><path d="M18 14l.9 2.1 2.1.9-2.1.9L18 20l-.9-2.1-2.1-.9 2.1-.9z" fill="C"/>)"},
    {"paperplane",
     R"(<path d="M21.5 2.5 2.5 10l7 3.5 3.5 7zM9.5 13.5 21.5 2.5" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/>)"},
    {"arrow.clockwise",
     R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M17.5 2.8v4h-4"/></g>)"},
    {"xmark", R"(<path d="M6 6l12 12M18 6 6 18" stroke="C" stroke-width="2" stroke-linecap="round"/>)"},
}};

std::string_view drawing(std::string_view name) {
    for (const auto& [symbol, svg] : drawings)
        if (symbol == name)
            return svg;
    return {};
}

}  // namespace

QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio) {
    if (kit::hasSymbol(name))
        return kit::symbolPixmap(name, color, size, devicePixelRatio);
    const std::string_view svg = drawing(name);
    if (svg.empty() || size <= 0)
        return {};
    QString body = QString::fromUtf8(svg.data(), static_cast<qsizetype>(svg.size()));
    body.replace(QStringLiteral("\"C\""), QStringLiteral("\"%1\"").arg(color.name(QColor::HexRgb)));
    const QString document =
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" opacity="%1">%2</svg>)")
            .arg(color.alphaF())
            .arg(body);
    QSvgRenderer renderer(document.toUtf8());
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(std::string_view name, const QColor& color) {
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(symbolPixmap(name, color, size));
    return icon;
}

}  // namespace clipmoor::feedbackui
