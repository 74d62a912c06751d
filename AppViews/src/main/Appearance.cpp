#include "AppViews/main/Appearance.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "AppViews/kit/KitStyle.h"

namespace clipmoor {
namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window(40, 40, 43);
    const QColor base(30, 30, 32);
    const QColor text(236, 236, 238);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(52, 52, 56));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(64, 156, 255));
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(120, 120, 125));
    return palette;
}

QPalette lightPalette() {
    QPalette palette;
    const QColor window(246, 246, 247);
    const QColor text(28, 28, 30);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(252, 252, 252));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0, 102, 214));
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(160, 160, 165));
    return palette;
}

}  // namespace

Appearance appearanceOf(const std::optional<std::string>& setting) {
    if (!setting)
        return Appearance::system;
    std::string lower = *setting;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "dark")
        return Appearance::dark;
    if (lower == "light")
        return Appearance::light;
    return Appearance::system;
}

void applyAppearance(Appearance appearance) {
    static const QPalette platform = QApplication::palette();
    // A new style polishes every widget again and lays open windows out anew from half-updated sizes
    // (wrapped labels came out squeezed): the style is set once, a switch changes only the palette.
    if (!dynamic_cast<kit::KitStyle*>(QApplication::style()))
        QApplication::setStyle(new kit::KitStyle);
    switch (appearance) {
        case Appearance::dark:
            QApplication::setPalette(darkPalette());
            break;
        case Appearance::light:
            QApplication::setPalette(lightPalette());
            break;
        case Appearance::system:
            QApplication::setPalette(platform);
            break;
    }
    // Qt hands a new palette on to no widget it marks as styled through a style sheet, and those keep
    // handing the old one on to their children: such a widget takes the new palette here (one set on
    // it is left alone), and its sheet, polished again, resolves against it.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!widget->testAttribute(Qt::WA_StyleSheet))
            continue;
        if (!widget->testAttribute(Qt::WA_SetPalette))
            widget->setPalette(QPalette());
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void useAppFont() {
    if (QFontDatabase::families().contains(QStringLiteral("Inter"))) {
        QFont font(QStringLiteral("Inter"));
        font.setPointSizeF(QApplication::font().pointSizeF());
        QApplication::setFont(font);
    }
}

}  // namespace clipmoor
