#include "AppViews/kit/KitTint.h"

#include <QApplication>
#include <QEvent>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"

namespace clipmoor::kit {
namespace {

// Owned by the widget it watches, so it goes with it.
class PaletteFollower : public QObject {
  public:
    PaletteFollower(QWidget* widget, std::function<void()> refresh)
        : QObject(widget), refresh_(std::move(refresh)) {
        widget->installEventFilter(this);
        run();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            run();
        return false;
    }

  private:
    // Setting a colour is itself a palette change: it must not start the refresh again.
    void run() {
        if (running_)
            return;
        running_ = true;
        refresh_();
        running_ = false;
    }

    std::function<void()> refresh_;
    bool running_ = false;
};

}  // namespace

QPalette inheritedPalette(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    return widget.isWindow() || !parent ? QApplication::palette(&widget) : parent->palette();
}

void tint(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> color) {
    new PaletteFollower(widget, [widget, role, color = std::move(color)] {
        const QColor wanted = color(inheritedPalette(*widget));
        if (widget->palette().isBrushSet(QPalette::Active, role) && widget->palette().color(role) == wanted)
            return;
        QPalette palette = widget->palette();
        palette.setColor(role, wanted);
        widget->setPalette(palette);
    });
}

void secondaryTint(QWidget* widget) {
    tint(widget, QPalette::WindowText, secondaryText);
}

void tertiaryTint(QWidget* widget) {
    tint(widget, QPalette::WindowText, tertiaryText);
}

void onPaletteChange(QWidget* widget, std::function<void()> refresh) {
    new PaletteFollower(widget, std::move(refresh));
}

void showSymbol(QLabel* label, std::string name, PaletteColor color, int size) {
    onPaletteChange(label, [label, name = std::move(name), color = std::move(color), size] {
        label->setPixmap(symbolPixmap(name, color(label->palette()), size, label->devicePixelRatioF()));
    });
}

void showSymbolIcon(QAbstractButton* button, std::string name, PaletteColor color) {
    onPaletteChange(button, [button, name = std::move(name), color = std::move(color)] {
        button->setIcon(symbolIcon(name, color(button->palette())));
    });
}

void makeProminent(QAbstractButton* button) {
    tint(button, QPalette::Button, roleColor(QPalette::Highlight));
    tint(button, QPalette::ButtonText, roleColor(QPalette::HighlightedText));
}

PaletteColor roleColor(QPalette::ColorRole role) {
    return [role](const QPalette& palette) { return palette.color(role); };
}

}  // namespace clipmoor::kit
