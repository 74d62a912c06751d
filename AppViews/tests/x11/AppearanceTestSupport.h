#pragma once
// Light and dark switched while a window is open: the window must look as one built in the new
// appearance, and its texts must stay readable on its background in both.

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AppViews/kit/KitColors.h"
#include "AppViews/main/Appearance.h"
#include "AppViewsTestSupport.h"

namespace clipmoor::testing {

inline double relativeLuminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The contrast ratio of text over an opaque background, the text's own opacity blended in first.
inline double contrastRatio(const QColor& text, const QColor& background) {
    const double a = text.alphaF();
    const QColor seen =
        QColor::fromRgbF(static_cast<float>(text.redF() * a + background.redF() * (1 - a)),
                         static_cast<float>(text.greenF() * a + background.greenF() * (1 - a)),
                         static_cast<float>(text.blueF() * a + background.blueF() * (1 - a)));
    const double x = relativeLuminance(seen);
    const double y = relativeLuminance(background);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// How far apart two colours are: the length of their difference in 8-bit RGB (0 to 441).
inline double colorDistance(const QColor& a, const QColor& b) {
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// The colour that covers most of a picture: the face of a button, a segment or a badge.
inline QColor dominantColor(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// Whether a shown button wears the prominent face: filled with the accent, as the main button of
// its window or card is.
inline bool looksProminent(QAbstractButton& button) {
    return colorDistance(dominantColor(button.grab().toImage()), kit::accentFill(button.palette())) < 8;
}

// The shown text labels whose colour reads below 4.5:1 on the window's background, each as
// "text (ratio)". Faint tertiary captions (below half opacity, drawn so on purpose) are left out.
inline std::vector<std::string> unreadableLabels(QWidget& window) {
    const QColor background = window.palette().color(QPalette::Window);
    std::vector<std::string> found;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || !label->isEnabled())
            continue;
        const QColor text = label->palette().color(QPalette::Active, label->foregroundRole());
        if (text.alphaF() < 0.5f)
            continue;
        const double ratio = contrastRatio(text, background);
        if (ratio < 4.5)
            found.push_back(label->text().left(40).toStdString() + " (" + std::to_string(ratio) + ")");
    }
    return found;
}

// `build` makes the window afresh (shown, in the appearance of the moment) and returns it. For light
// to dark and back: the window built in one appearance and switched to the other must look as one
// built in the other (at least 40 dB), with readable labels in both. The dark picture is saved as
// <build>/screenshots/AppViews/<picture>-dark.png.
inline void expectFollowsAppearance(const std::function<QWidget&()>& build, const std::string& picture) {
    application();
    for (const auto& [from, to, name] : {std::tuple{Appearance::light, Appearance::dark, "dark"},
                                         std::tuple{Appearance::dark, Appearance::light, "light"}}) {
        applyAppearance(from);
        QWidget& switched = build();
        settle(switched);
        EXPECT_EQ(unreadableLabels(switched), std::vector<std::string>{}) << picture << " before the switch";
        applyAppearance(to);
        settle(switched);
        const QImage afterSwitch = switched.grab().toImage();
        EXPECT_EQ(unreadableLabels(switched), std::vector<std::string>{})
            << picture << " switched to " << name;
        QWidget& fresh = build();
        settle(fresh);
        const QImage built = fresh.grab().toImage();
        if (to == Appearance::dark)
            savePicture(fresh, "AppViews/" + picture + "-dark");
        const double db = psnr(afterSwitch, built);
        EXPECT_GE(db, 40) << picture << " switched to " << name << " against one built so";
        if (db < 40)
            afterSwitch.save(QString::fromUtf8(CLIPMOOR_BINARY_DIR) +
                             QStringLiteral("/screenshots/AppViews/") + QString::fromStdString(picture) +
                             QStringLiteral("-switched-") + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
    applyAppearance(Appearance::light);
}

}  // namespace clipmoor::testing
