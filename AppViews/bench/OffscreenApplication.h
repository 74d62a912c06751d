#pragma once
// The one QApplication of a benchmark program, on Qt's offscreen platform unless the environment
// names another; whichever benchmark runs first makes it.

#include <QApplication>
#include <cstdlib>

namespace clipmoor::bench {

inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "AppViewsBench";
    static char* argv[] = {name, nullptr};
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *made;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return *new QApplication(argc, argv);
}

}  // namespace clipmoor::bench
