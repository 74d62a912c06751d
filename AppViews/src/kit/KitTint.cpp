#include "AppViews/kit/KitTint.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitWidgets.h"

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

// Draws a prominent button in place of the style: Fusion lightens a button's bevel far past the
// colour it is given, so the accent came out washed out under white text.
class ProminentFace : public QObject {
  public:
    explicit ProminentFace(QAbstractButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
        button->setAttribute(Qt::WA_Hover);
    }

    // Off, the style draws the button as a plain one again.
    void setOn(bool on) {
        if (on_ == on)
            return;
        on_ = on;
        button_->update();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (!on_ || event->type() != QEvent::Paint)
            return false;
        paint();
        return true;
    }

  private:
    void paint() {
        QPainter painter(button_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = button_->palette();
        const bool enabled = button_->isEnabled();
        // Disabled, it is a plain button's face with greyed text.
        QColor fill = enabled ? accentFill(palette) : palette.color(QPalette::Button);
        if (enabled && button_->isDown())
            fill = fill.darker(115);
        // The button's own text colour is the highlighted text's in every state: the greyed one
        // comes from the palette it inherits.
        const QColor ink = enabled
                               ? palette.color(QPalette::HighlightedText)
                               : inheritedPalette(*button_).color(QPalette::Disabled, QPalette::ButtonText);
        QColor outline = palette.color(QPalette::WindowText);
        outline.setAlphaF(0.25f);
        const QRectF face = QRectF(button_->rect()).adjusted(1, 1, -1, -1);
        painter.setPen(enabled ? QPen(Qt::NoPen) : QPen(over(outline, palette.color(QPalette::Window)), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

        // The symbol and the title side by side, centred; the title is cut with an ellipsis only
        // when the button is narrower than both.
        const QString text = button_->text();
        const QSize iconSize = button_->icon().isNull() ? QSize() : button_->iconSize();
        const QFontMetrics metrics(button_->font());
        const QPixmap symbol = iconSize.isValid() ? inked(iconSize, ink) : QPixmap();
        const int iconWidth = qRound(symbol.width() / symbol.devicePixelRatio());
        const int gap = !symbol.isNull() && !text.isEmpty() ? 6 : 0;
        const int room = std::max(0, button_->width() - 8 - iconWidth - gap);
        const int textWidth = std::min(metrics.horizontalAdvance(text), room);
        int x = (button_->width() - iconWidth - gap - textWidth) / 2;
        if (!symbol.isNull()) {
            painter.drawPixmap(
                x, qRound((button_->height() - symbol.height() / symbol.devicePixelRatio()) / 2), symbol);
            x += iconWidth + gap;
        }
        painter.setPen(ink);
        painter.setFont(button_->font());
        const bool fits = metrics.horizontalAdvance(text) <= room;
        painter.drawText(QRect(x, 0, fits ? textWidth + 2 : textWidth, button_->height()),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         fits ? text : metrics.elidedText(text, Qt::ElideRight, textWidth));
    }

    // The icon's shape in the text's colour, whatever colour it was drawn in.
    QPixmap inked(const QSize& size, const QColor& ink) const {
        QPixmap pixmap = button_->icon().pixmap(size, button_->devicePixelRatioF());
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(), pixmap.size()), ink);
        return pixmap;
    }

    QAbstractButton* button_;
    bool on_ = true;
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
    tint(widget, QPalette::WindowText, tertiaryTextColor);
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
    setProminent(button, true);
    // Symbols drawn in the button's text colour come out in the face's own.
    tint(button, QPalette::ButtonText, roleColor(QPalette::HighlightedText));
}

void setProminent(QAbstractButton* button, bool on) {
    // The face has no meta-object of its own, so it is found by its C++ type.
    ProminentFace* face = nullptr;
    for (QObject* child : button->children())
        if (auto* found = dynamic_cast<ProminentFace*>(child))
            face = found;
    if (!face && on)
        face = new ProminentFace(button);
    if (face)
        face->setOn(on);
}

PaletteColor roleColor(QPalette::ColorRole role) {
    return [role](const QPalette& palette) { return palette.color(role); };
}

}  // namespace clipmoor::kit
