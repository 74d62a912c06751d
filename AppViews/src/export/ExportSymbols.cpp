#include "ExportSymbols.h"

#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <utility>

#include "AppViews/kit/KitIcons.h"

namespace clipmoor::exportui {
namespace {

// 24 × 24 drawings in the kit's manner; "C" stands for the colour.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> drawings{{
    {"film",
     R"(<g fill="none" stroke="C" stroke-width="1.6"><rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7 4v16M17 4v16M3 8h4M3 12h4M3 16h4M17 8h4M17 12h4M17 16h4"/></g>)"},
    {"photo",
     R"(<g fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"><rect x="2.5" y="4.5" width="19" height="15" rx="2"/><path d="M2.5 16.5l5.5-5.5 4.5 4.5 3-3 6 5.5"/></g><circle cx="16" cy="9" r="1.7" fill="C"/>)"},
    {"photo.stack",
     R"(<g fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"><rect x="2.5" y="7" width="16" height="13.5" rx="2"/><path d="M6 4h13.5a2 2 0 0 1 2 2v10"/><path d="M2.5 17l4.5-4.5 4 4 2.5-2.5 5 4.5"/></g>)"},
    {"app",
     R"(<rect x="3.5" y="3.5" width="17" height="17" rx="4.5" fill="none" stroke="C" stroke-width="1.8"/>)"},
    {"xmark", R"(<path d="M6 6l12 12M18 6 6 18" stroke="C" stroke-width="2" stroke-linecap="round"/>)"},
    {"xmark.octagon.fill",
     R"(<path d="M8 2.5h8l5.5 5.5v8L16 21.5H8L2.5 16V8z" fill="C"/><path d="M9 9l6 6M15 9l-6 6" stroke="#fff" stroke-width="2" stroke-linecap="round"/>)"},
    {"exclamationmark.triangle",
     R"(<path d="M12 3 2.5 20h19z" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/><path d="M12 9.5v5" stroke="C" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="17.2" r="1.1" fill="C"/>)"},
}};

}  // namespace

QPixmap symbol(std::string_view name, const QColor& color, int size) {
    if (kit::hasSymbol(name))
        return kit::symbolPixmap(name, color, size);
    for (const auto& [symbolName, svg] : drawings) {
        if (symbolName != name)
            continue;
        QString body = QString::fromUtf8(svg.data(), static_cast<qsizetype>(svg.size()));
        body.replace(QStringLiteral("\"C\""), QStringLiteral("\"%1\"").arg(color.name(QColor::HexRgb)));
        QSvgRenderer renderer(
            QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">%1</svg>)")
                .arg(body)
                .toUtf8());
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        return pixmap;
    }
    return {};
}

}  // namespace clipmoor::exportui
