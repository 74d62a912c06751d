/*
 * Lays out the undo, redo, step, play and time widgets in one row over a painted capsule. Clicks
 * do nothing to the widgets themselves: they call the review model or the undo manager. Both of
 * these are observed, and a notice from either one runs refresh(), which reads the whole state
 * again. What was last shown is compared first, so a refresh with nothing new leaves the icon, the
 * tool tips and the time text alone.
 */
#include "AppViews/editor/TransportBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "AppViews/editor/EditorTexts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {
namespace {

// A null symbol leaves the button without an icon. The play button is made that way, because it
// switches between two icons of its own.
QToolButton* makeButton(QWidget* parent, const char* symbol, const QString& help, const QString& accessible) {
    auto* button = new QToolButton(parent);
    if (symbol)
        kit::showSymbolIcon(button, symbol, kit::roleColor(QPalette::ButtonText));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(accessible);
    // Space and the arrows belong to the editor body, never to a focused button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Tool tips are told to the accessibility layer on every set: set only when they differ.
void setToolTipText(QWidget* widget, const QString& text) {
    if (widget->toolTip() != text)
        widget->setToolTip(text);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(18);
    return line;
}

}  // namespace

TransportBar::TransportBar(ReviewModel& model, std::shared_ptr<UndoManager> undoManager, QWidget* parent)
    : QWidget(parent),
      model_(model),
      undoManager_(std::move(undoManager)),
      undo_(makeButton(this, "arrow.uturn.backward", QStringLiteral("Undo"), QStringLiteral("Undo"))),
      redo_(makeButton(this, "arrow.uturn.forward", QStringLiteral("Redo"), QStringLiteral("Redo"))),
      back_(makeButton(this, "gobackward", QStringLiteral("Back 1 second (Shift+Left)"),
                       QStringLiteral("Back 1 second"))),
      play_(makeButton(this, nullptr, QStringLiteral("Play or pause (Space)"), QStringLiteral("Play"))),
      forward_(makeButton(this, "goforward", QStringLiteral("Forward 1 second (Shift+Right)"),
                          QStringLiteral("Forward 1 second"))),
      time_(new QLabel(this)) {
    setAccessibleName(QStringLiteral("Transport"));
    play_->setFixedWidth(24 + 8);
    play_->setIconSize(QSize(22, 22));
    // Play and pause in the button's text colour, made again when the palette changes.
    kit::onPaletteChange(play_, [this] {
        const QColor ink = play_->palette().color(QPalette::ButtonText);
        playIcon_ = kit::symbolIcon("play.fill", ink);
        pauseIcon_ = kit::symbolIcon("pause.fill", ink);
        // shownPlaying_ is empty until the first refresh(), so it is tested for a value before it
        // is read; empty gives the play icon.
        play_->setIcon(shownPlaying_ && *shownPlaying_ ? pauseIcon_ : playIcon_);
    });
    time_->setAccessibleName(QStringLiteral("Time"));
    time_->setFont(kit::styledFont(font(), "callout"));
    kit::secondaryTint(time_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 7, 16, 7);
    row->setSpacing(14);
    // The list's type is spelled out because buttons, dividers and the label are different pointer
    // types. Their order here is the order on screen.
    for (QWidget* item : std::initializer_list<QWidget*>{undo_, redo_, divider(this), back_, play_, forward_,
                                                         divider(this), time_})
        row->addWidget(item, 0, Qt::AlignVCenter);

    QObject::connect(undo_, &QToolButton::clicked, this, [this] {
        if (undoManager_)
            undoManager_->undo();
    });
    QObject::connect(redo_, &QToolButton::clicked, this, [this] {
        if (undoManager_)
            undoManager_->redo();
    });
    QObject::connect(back_, &QToolButton::clicked, this, [this] { step(-secondStepMs); });
    QObject::connect(forward_, &QToolButton::clicked, this, [this] { step(secondStepMs); });
    QObject::connect(play_, &QToolButton::clicked, this, [this] { model_.togglePlay(); });

    // Observing starts after the widgets and the row exist, since refresh() touches nearly all of
    // them.
    modelSubscription_ = model_.observe([this] { refresh(); });
    if (undoManager_)
        undoSubscription_ = undoManager_->observe([this] { refresh(); });
    // Fills the bar at once instead of waiting for the first change in the model.
    refresh();
}

// Pauses before the playhead is read, so the target is counted from the position after the pause
// and not from one that playback is still moving.
void TransportBar::step(double deltaMs) {
    model_.player().pause();
    model_.seekToMs(model_.playheadMs() + deltaMs);
}

void TransportBar::refresh() {
    // Without an undo manager both buttons stay disabled and keep their plain tool tips.
    const bool canUndo = undoManager_ && undoManager_->canUndo();
    const bool canRedo = undoManager_ && undoManager_->canRedo();
    undo_->setEnabled(canUndo);
    redo_->setEnabled(canRedo);
    setToolTipText(
        undo_, undoManager_ ? QString::fromStdString(undoManager_->undoMenuTitle()) : QStringLiteral("Undo"));
    setToolTipText(
        redo_, undoManager_ ? QString::fromStdString(undoManager_->redoMenuTitle()) : QStringLiteral("Redo"));
    showPlaying(model_.isPlaying());

    // With no plan the length counts as 0, and the time is still shown.
    const double total = model_.plan() ? model_.plan()->durationMs() : 0;
    // The label is sized for the new length before the text that needs the room is set.
    fitTimeText(total);
    const QString text = QString::fromStdString(transportTimeText(model_.playheadMs(), total));
    if (time_->text() != text)
        time_->setText(text);
}

void TransportBar::showPlaying(bool playing) {
    // An empty shownPlaying_ equals neither true nor false, so the first call gets past this test
    // and sets the icon.
    if (shownPlaying_ == playing)
        return;
    shownPlaying_ = playing;
    play_->setIcon(playing ? pauseIcon_ : playIcon_);
    play_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// Measures only when the length changes; playhead moves within one plan leave the label's size as
// it is.
void TransportBar::fitTimeText(double totalMs) {
    if (fittedTotalMs_ == totalMs)
        return;
    fittedTotalMs_ = totalMs;
    // The playhead never passes the length: the length's text twice, every digit at its widest, holds
    // any time of this plan.
    QString widest = QString::fromStdString(transportTimeText(totalMs, totalMs));
    // A digit pair such as 11 is measured as 00, so narrow digits in the length do not make the
    // label too small for other times.
    for (QChar& each : widest)
        if (each.isDigit())
            each = QLatin1Char('0');
    // The lower bound for the width: plans with shorter texts share one label size.
    const QString least = QStringLiteral("00:00.0 / 00:00.0");
    const QFontMetrics metrics = time_->fontMetrics();
    const int width = std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(least)) + 2;
    // A fixed size: a widget of fixed size asks no new layout when its text changes.
    time_->setFixedSize(width, metrics.height());
}

void TransportBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glass = palette().color(QPalette::Base);
    glass.setAlphaF(0.85);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(glass);
    // The half-pixel inset keeps the outline inside the widget. A radius of half the height makes
    // the ends semicircles: a bar 32 high gives a capsule 31 high with a radius of 15.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

}  // namespace clipmoor
