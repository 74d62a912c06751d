/*
 * Shows a window and, unless Qt runs on its offscreen platform, raises and activates it.
 */
#include "AppViews/kit/BringForward.h"

#include <QGuiApplication>

namespace clipmoor::kit {

void bringForward(QWidget* window) {
    window->show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    window->raise();
    window->activateWindow();
}

}  // namespace clipmoor::kit
