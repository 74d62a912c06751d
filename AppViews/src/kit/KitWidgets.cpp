/*
 * Small widgets that hold their data and hand most of the drawing to the painting helpers, reading
 * palette and font at paint time so that changes show on the next paint. The copy field is a
 * composite: its button's text and symbol are set in one place, which the click, the delayed reset
 * and palette changes all go through. The recording dot redraws itself from an endless animation.
 */
#include "AppViews/kit/KitWidgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor::kit {

// Fixed at 1 across the line and expanding along it, so a layout can stretch only its length.
Separator::Separator(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Separator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), separator(palette()));
}

// The argument has been moved from by the time the body runs, so the body must read badge_ and not
// badge.
StatusBadge::StatusBadge(TakeBadge badge, QWidget* parent) : QWidget(parent), badge_(std::move(badge)) {
    setAccessibleName(QString::fromStdString(badge_.text));
    if (!badge_.help.empty())
        setToolTip(QString::fromStdString(badge_.help).toHtmlEscaped());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusBadge::sizeHint() const {
    // toSize rounds to the nearest whole number, so 76.4 would become 76 and lose part of the
    // badge; the extra 1 makes it 77. The font must be the one paintEvent uses, or the measure is
    // off.
    return badgeSize(badge_, styledFont(font(), "caption", QFont::Medium)).toSize() + QSize(1, 1);
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBadge(painter, QRectF(rect()), badge_, palette(), styledFont(font(), "caption", QFont::Medium));
}

StatusDot::StatusDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(8, 8);
}

void StatusDot::setColor(QColor color) {
    // Setting the same colour again costs no repaint.
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintStatusDot(painter, QRectF(rect()), color_);
}

CopyField::CopyField(QString text, std::optional<QString> label, Scheduler& scheduler, QWidget* parent,
                     std::function<void()> onCopy)
    : QWidget(parent),
      text_(std::move(text)),
      label_(std::move(label)),
      scheduler_(scheduler),
      onCopy_(std::move(onCopy)),
      button_(new QPushButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* shown = new QLabel(text_, this);
    // Plain text keeps markup in the copied string visible as typed, so the label shows the
    // characters that go to the clipboard.
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), font().pointSize()));
    shown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    row->addWidget(shown, 1, Qt::AlignTop);
    button_->setMinimumWidth(64);
    button_->setToolTip(QStringLiteral("Copy to the clipboard"));
    row->addWidget(button_, 0, Qt::AlignTop);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { copy(); });
    // The button's symbol is drawn in its text colour: again whenever that changes.
    onPaletteChange(button_, [this] { setCopied(copied_); });
}

// The button changes to its copied state before onCopy_ runs, and the callback may be empty. The
// plain state is scheduled for 1600 milliseconds later.
void CopyField::copy() {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text_);
    setCopied(true);
    if (onCopy_)
        onCopy_();
    scheduler_.after(std::chrono::milliseconds(1600),
                     lifetime_.guard([](CopyField& field) { field.setCopied(false); }));
}

// Also gives the button its first text and symbol, since onPaletteChange runs the refresh once
// when the constructor registers it. copied_ is stored so that a later palette change redraws the
// present state instead of resetting it.
void CopyField::setCopied(bool copied) {
    copied_ = copied;
    button_->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    button_->setIcon(
        symbolIcon(copied ? "checkmark" : "doc.on.doc", button_->palette().color(QPalette::ButtonText)));
    button_->setAccessibleName(copied ? QStringLiteral("Copied")
                                      : QStringLiteral("Copy ") + label_.value_or(QStringLiteral("text")));
}

void CopyField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fill and outline are the text colour at 5% and 15% opacity, so the panel stands out from the
    // window in light and dark palettes alike.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15f);
    paintPanel(painter, QRectF(rect()), 8, fill, line);
}

BackgroundSwatch::BackgroundSwatch(Background background, QWidget* parent)
    : QWidget(parent), background_(std::move(background)) {
    setAccessibleName(QString::fromStdString(background_.name));
}

void BackgroundSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter, QRectF(rect()), background_);
}

RecordingDot::RecordingDot(bool reduceMotion, QWidget* parent)
    : QWidget(parent), reduceMotion_(reduceMotion) {
    setFixedSize(10, 10);
    setAccessibleName(QStringLiteral("Recording"));
}

// A show event comes each time the widget is shown again; the check on animation_ keeps a second
// animation from being stacked on the first. With reduced motion none is made, and the dot stays
// at a steady opacity.
void RecordingDot::showEvent(QShowEvent*) {
    // The setting is read once, when the dot first shows.
    if (reduceMotion_ || animation_)
        return;
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(1.0);
    // One cycle fades from 1.0 to 0.35 at 900 milliseconds and back to 1.0 at 1800. Start and end
    // are equal, so the loop repeats without a jump. The easing bends the progress: a quarter of
    // the way in, at 450 milliseconds, opacity is about 0.81, not the 0.675 of a straight line.
    animation_->setKeyValueAt(0.5, 0.35);
    animation_->setEndValue(1.0);
    animation_->setDuration(1800);
    animation_->setEasingCurve(QEasingCurve::InOutSine);
    // A count of -1 loops until stopped; the dot is the animation's parent, so destroying the dot
    // ends it.
    animation_->setLoopCount(-1);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    animation_->start();
}

void RecordingDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(recording());
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace clipmoor::kit
