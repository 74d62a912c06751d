#include "AppViews/main/OutOfShot.h"

#include <QApplication>
#include <QThread>
#include <algorithm>

namespace clipmoor {
namespace {

// Windows and dialogs; menus, tooltips and other popups close by themselves.
bool isOwnWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

OutOfShot::OutOfShot(ActivityMonitor& activity, MainExecutor& main)
    : activity_(activity), main_(main), recording_(activity.takeTitle().has_value()) {
    subscription_ = activity_.observe([this] {
        const bool recording = activity_.takeTitle().has_value();
        if (recording_ && !recording)
            bringBack();
        recording_ = recording;
    });
}

void OutOfShot::hideOwnWindows() {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        hideOnMain();
    else
        runOnMain(main_, [this] { hideOnMain(); });
}

void OutOfShot::hideOnMain() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isOwnWindow(*widget) || !widget->isVisible() || widget->isMinimized())
            continue;
        const Qt::WindowStates before = widget->windowState() & ~Qt::WindowActive;
        widget->showMinimized();
        const bool known = std::any_of(hidden_.begin(), hidden_.end(),
                                       [widget](const Hidden& hidden) { return hidden.window == widget; });
        if (!known)
            hidden_.push_back(Hidden{widget, before});
    }
}

void OutOfShot::bringBack() {
    std::vector<Hidden> hidden;
    hidden.swap(hidden_);
    for (const auto& [widget, before] : hidden) {
        // Closed meanwhile, or brought back by the user: their choice stands.
        if (!widget || !widget->isVisible() || !widget->isMinimized())
            continue;
        // As it was (a maximised window maximised): the window manager's reports while it was
        // minimised need not keep the other states.
        widget->setWindowState(before);
    }
}

}  // namespace clipmoor
