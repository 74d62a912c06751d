#pragma once
// The desktop tests' application, screenshots into build/screenshots taken once a window has settled,
// goldens, and waits on the Qt event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppViews/kit/KitStyle.h"
#include "LayoutCheck.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor::testing {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "AppViewsX11Tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        // The app's own style, also for the tests that never switch the appearance.
        QApplication::setStyle(new kit::KitStyle);
        return made;
    }();
    return *app;
}

// One picture of the widget's geometry and visibility and of each of its children's: equal pictures
// before and after a turn of the event loop mean nothing was left to lay out or show.
inline std::vector<QRect> layoutPicture(const QWidget& widget) {
    std::vector<QRect> picture{widget.isVisible() ? widget.geometry() : QRect()};
    for (const QWidget* child : widget.findChildren<QWidget*>())
        picture.push_back(child->isVisible() ? child->geometry() : QRect());
    return picture;
}

// Waits until the widget's window has settled: exposed, its posted layout requests and the deferred
// shows of rows added while it was shown (a widget put in a shown parent's layout shows at the next
// turn of the event loop) are processed, and two turns in a row leave every child where it was. At
// most 5 s; pictures and goldens are taken only after it.
inline void settle(QWidget& widget) {
    QWidget* window = widget.window();
    if (window->isVisible())
        (void)QTest::qWaitForWindowExposed(window);
    std::vector<QRect> before = layoutPicture(*window);
    int steady = 0;
    for (int turn = 0; turn < 250 && steady < 2; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::vector<QRect> after = layoutPicture(*window);
        steady = after == before ? steady + 1 : 0;
        before = std::move(after);
        if (steady < 2)
            QTest::qWait(turn < 5 ? 0 : 20);
    }
}

// Saves the widget's picture, once its window has settled, as
// <build>/screenshots/<relative path>.png (folders made as needed). A window that cuts off text or
// draws text over text fails the running test, one failure per fault.
inline void savePicture(QWidget& widget, const std::string& relativePath) {
    settle(widget);
    for (const QString& fault : layoutFaults(*widget.window()))
        ADD_FAILURE() << relativePath << ": " << fault.toStdString();
    const QString path = QString::fromUtf8(CLIPMOOR_BINARY_DIR) + QStringLiteral("/screenshots/") +
                         QString::fromStdString(relativePath) + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).path());
    widget.grab().save(path);
}

// Saves the widget's picture as <build>/screenshots/AppViews/<name>.png.
inline void screenshot(QWidget& widget, const std::string& name) {
    savePicture(widget, "AppViews/" + name);
}

// Peak signal-to-noise ratio of two pictures' colour channels in dB (infinite when equal); -1 when
// their sizes differ.
inline double psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double squared = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            for (int shift : {0, 8, 16}) {
                const double d =
                    static_cast<double>((p[column] >> shift) & 0xff) - ((q[column] >> shift) & 0xff);
                squared += d * d;
            }
        }
    }
    const double mean = squared / (3.0 * x.width() * x.height());
    return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

// The widget's picture against AppViews/tests/x11/goldens/<name>.png (at least 40 dB). With
// CLIPMOOR_UPDATE_GOLDENS=1 the golden is written instead.
inline ::testing::AssertionResult matchesGolden(QWidget& widget, const std::string& name) {
    settle(widget);
    const QImage picture = widget.grab().toImage();
    const QString path = QString::fromUtf8(CLIPMOOR_SOURCE_DIR) +
                         QStringLiteral("/AppViews/tests/x11/goldens/") + QString::fromStdString(name) +
                         QStringLiteral(".png");
    if (const char* update = std::getenv("CLIPMOOR_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        QDir().mkpath(QString::fromUtf8(CLIPMOOR_SOURCE_DIR) + QStringLiteral("/AppViews/tests/x11/goldens"));
        picture.save(path);
        return ::testing::AssertionSuccess();
    }
    const QImage golden(path);
    if (golden.isNull())
        return ::testing::AssertionFailure() << "no golden " << path.toStdString();
    const double db = psnr(picture, golden);
    if (db >= 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << db << " dB against the golden";
}

}  // namespace clipmoor::testing
