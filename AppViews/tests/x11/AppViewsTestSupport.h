#pragma once
// The desktop tests' application, screenshots into build/screenshots/AppViews, and waits on the Qt
// event loop.

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <string>

#include "TestSupport/BuildPaths.h"

namespace clipmoor::testing {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "AppViewsX11Tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        return made;
    }();
    return *app;
}

// Saves the widget's picture as <build>/screenshots/AppViews/<name>.png.
inline void screenshot(QWidget& widget, const std::string& name) {
    const QString folder = QStringLiteral(CLIPMOOR_BINARY_DIR "/screenshots/AppViews");
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace clipmoor::testing
