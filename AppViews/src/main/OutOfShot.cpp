#include "AppViews/main/OutOfShot.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <functional>

namespace clipmoor {
namespace {

// Windows and dialogs; menus, tooltips and other popups close by themselves.
bool isOwnWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// Tells of each watched window that leaves the minimised state, whoever brought it back.
class Unminimised final : public QObject {
  public:
    explicit Unminimised(std::function<void(QWidget*)> back) : back_(std::move(back)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->isMinimized())
                back_(widget);
        }
        return false;
    }

  private:
    std::function<void(QWidget*)> back_;
};

}  // namespace

OutOfShot::OutOfShot(ActivityMonitor& activity, MainExecutor& main)
    : activity_(activity),
      main_(main),
      watcher_(std::make_unique<Unminimised>([this](QWidget* widget) { forget(widget); })),
      recording_(activity.takeTitle().has_value()) {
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
        widget->showMinimized();
        if (std::find(hidden_.begin(), hidden_.end(), widget) == hidden_.end()) {
            hidden_.emplace_back(widget);
            widget->installEventFilter(watcher_.get());
        }
    }
}

// Brought back by the user (or here): if it is minimised again, that is not the filming's doing.
void OutOfShot::forget(QWidget* widget) {
    widget->removeEventFilter(watcher_.get());
    std::erase(hidden_, widget);
}

void OutOfShot::bringBack() {
    std::vector<QPointer<QWidget>> hidden;
    hidden.swap(hidden_);
    for (const QPointer<QWidget>& widget : hidden) {
        if (!widget)
            continue;
        widget->removeEventFilter(watcher_.get());
        // Closed meanwhile: the user's choice stands.
        if (!widget->isVisible())
            continue;
        // A maximised window comes back maximised.
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    }
}

}  // namespace clipmoor
