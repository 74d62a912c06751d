/*
 * Builds a window of standard controls at fixed positions and paints the coloured areas itself.
 * Clicks and the shortcut write their result into labels, so an input's effect can be read back
 * from the window. When animation is on, a timer advances one counter and asks for a repaint, and
 * painting derives the moving parts from that counter alone. The dialog is a separate top-level
 * window, created on first request and then reused.
 */
#include "FixtureWindow.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

namespace {
const QColor swatchColour(0x00, 0xC8, 0x53);
const QColor dialogColour(0xD5, 0x00, 0xF9);
}  // namespace

FixtureWindow::FixtureWindow(bool animate) : animate_(animate) {
    setWindowTitle("Clipmoor Fixture");

    count_ = new QLabel("Count: 0", this);
    count_->setGeometry(240, 16, 160, 24);
    auto* add = new QPushButton("Add", this);
    add->setGeometry(240, 44, 100, 28);
    connect(add, &QPushButton::clicked, this, [this] {
        // Being static, the count is shared by all windows in the process and starts at 0 only
        // once.
        static int count = 0;
        count_->setText(QString("Count: %1").arg(++count));
    });

    auto* name = new QLineEdit(this);
    name->setAccessibleName("Name");
    name->setPlaceholderText("Name");
    name->setGeometry(240, 80, 160, 28);

    auto* agree = new QCheckBox("Agree", this);
    agree->setGeometry(240, 116, 160, 24);

    auto* open = new QPushButton("Open Dialog", this);
    open->setGeometry(240, 148, 120, 28);
    connect(open, &QPushButton::clicked, this, &FixtureWindow::openDialog);

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setAccessibleName("Level");
    slider->setRange(0, 100);
    slider->setGeometry(240, 184, 160, 24);

    shortcut_ = new QLabel(this);
    shortcut_->setGeometry(240, 216, 160, 24);
    auto* newShortcut = new QShortcut(QKeySequence("Ctrl+N"), this);
    connect(newShortcut, &QShortcut::activated, this, [this] { shortcut_->setText("Shortcut"); });

    auto* locale = new QLabel("Locale: " + QLocale().name(), this);
    locale->setGeometry(240, 248, 200, 24);

    auto* list = new QListWidget(this);
    list->setAccessibleName("Rows");
    for (int row = 1; row <= 500; ++row)
        list->addItem(QString("Row %1").arg(row));
    list->setGeometry(16, 136, 200, 220);

    // Without animation no timer runs and only the swatch is painted, so the picture stays still.
    if (animate_) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++phase_;
            update();
        });
        timer->start(16);
    }
}

// The dialog is a child of this window, which deletes it; closing it merely hides it, so the kept
// pointer stays valid.
void FixtureWindow::openDialog() {
    if (!dialog_)
        dialog_ = new FixtureDialog(this);
    dialog_->show();
    dialog_->raise();
}

void FixtureWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(swatchRect, swatchColour);
    if (animate_) {
        // The whole window changes a little every tick, and a block runs along the strip.
        painter.fillRect(rect().adjusted(0, height() - 8, 0, 0), QColor::fromHsv(phase_ * 3 % 360, 200, 220));
        painter.fillRect(animationRect, Qt::black);
        // The block's left edge runs from 16 to 188 in steps of 4: the range is 200 - 24 = 176, so
        // phase 43 gives 16 + 172 and phase 44 starts again at 16.
        const int x = animationRect.x() + (phase_ * 4) % (animationRect.width() - 24);
        painter.fillRect(QRect(x, animationRect.y(), 24, animationRect.height()), Qt::white);
    }
}

FixtureDialog::FixtureDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Fixture Dialog");
    // Non-modal, so the main window still takes input while the dialog is open.
    setModal(false);
    resize(240, 120);
    if (parent)
        move(parent->geometry().topLeft() + QPoint(120, 120));
}

void FixtureDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(swatchRect, dialogColour);
}
