/*
 * Shows the take being filmed as a panel with its title, its current step and buttons to show or
 * stop it. Each notice from the activity monitor runs update(), which reads the texts and the stop
 * state afresh, so the banner keeps no copy of them.
 */
#include "AppViews/library/LiveBanner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "AppModels/library/LibraryTexts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"

namespace clipmoor {

LiveBanner::LiveBanner(ActivityMonitor& activity, MainExecutor& main, bool reduceMotion,
                       std::function<void()> show, QWidget* parent)
    : QWidget(parent),
      activity_(activity),
      main_(main),
      title_(new QLabel(this)),
      step_(new QLabel(this)),
      show_(new QPushButton(QStringLiteral("Show"), this)),
      stop_(new QPushButton(QStringLiteral("Stop Take"), this)) {
    setObjectName(QStringLiteral("liveBanner"));
    setAccessibleName(QStringLiteral("Live take"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(new kit::RecordingDot(reduceMotion, this), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    for (QLabel* label : {title_, step_}) {
        label->setTextFormat(Qt::PlainText);
        lines->addWidget(label);
    }
    title_->setObjectName(QStringLiteral("liveBannerTitle"));
    step_->setObjectName(QStringLiteral("liveBannerStep"));
    title_->setFont(kit::styledFont(font(), "callout", QFont::DemiBold));
    step_->setFont(kit::styledFont(font(), "caption"));
    kit::secondaryTint(step_);
    row->addLayout(lines, 1);
    row->addWidget(show_);
    row->addWidget(stop_);
    QPalette destructive = stop_->palette();
    // Only the text colour changes, on a copy of the button's palette, so the other colours stay
    // as they were.
    destructive.setColor(QPalette::ButtonText, kit::recording());
    stop_->setPalette(destructive);
    QObject::connect(show_, &QPushButton::clicked, this, [show = std::move(show)] { show(); });
    QObject::connect(stop_, &QPushButton::clicked, this, [this] { stopTakeAction(activity_, main_); });
    // Later changes arrive through this subscription; the direct call after it fills the labels
    // for the first time.
    subscription_ = activity_.observe([this] { update(); });
    update();
}

// Hides QWidget::update() for this class: calling it refreshes the labels and the button but
// doesn't ask for a repaint of the panel itself.
void LiveBanner::update() {
    title_->setText(QString::fromStdString(liveBannerTitle(activity_)));
    step_->setText(QString::fromStdString(liveBannerStep(activity_)));
    // Disabled once a stop is under way, so a second click can't ask again.
    stop_->setEnabled(!activity_.stopping());
}

// Draws only the rounded panel; the labels and buttons are child widgets that paint themselves on
// top. Both colours are partly transparent, so a little of the background shows through.
void LiveBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.92f);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    kit::paintPanel(painter, QRectF(rect()), 12, fill, line);
}

}  // namespace clipmoor
