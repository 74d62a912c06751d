/*
 * Widgets for connecting an agent: a card showing whether the agent has called yet, a field with
 * the setup command to copy, and a heading with text for a step. The card and the field each
 * observe a model and redraw from its current state, with one draw in the constructor for the
 * initial content. The card owns its model and tells it when it is shown or hidden, while the
 * field refers to a model owned elsewhere, which must outlive it.
 */
#include "AppViews/onboarding/AgentSetupViews.h"

#include <QHBoxLayout>

#include "AppModels/text/RelativeDate.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {

using panels::LabelStyle;

ConnectionStatusRow::ConnectionStatusRow(const ActivityMonitor& activity, Scheduler& scheduler,
                                         QWidget* parent)
    : panels::Card(10, parent),
      model_(activity, scheduler),
      scheduler_(scheduler),
      check_(new QLabel(this)),
      spinner_(new QProgressBar(this)),
      headline_(panels::label({}, this, LabelStyle{.style = "headline"})),
      detail_(panels::label({}, this, LabelStyle{.style = "callout", .secondary = true, .wrap = true})) {
    setObjectName(QStringLiteral("connectionStatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    kit::showSymbol(check_, "checkmark.circle.fill", kit::brand, 24);
    check_->setFixedWidth(28);
    // An empty range from 0 to 0 turns the progress bar into a busy indicator without a
    // percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    // As wide as the check mark's label, so the text beside it does not shift when one replaces
    // the other.
    spinner_->setFixedSize(28, 6);
    row->addWidget(check_);
    row->addWidget(spinner_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    headline_->setObjectName(QStringLiteral("connectionHeadline"));
    detail_->setObjectName(QStringLiteral("connectionDetail"));
    lines->addWidget(headline_);
    lines->addWidget(detail_);
    row->addLayout(lines, 1);
    subscription_ = model_.observe([this] { draw(); });
    draw();
}

// Exactly one of check mark and spinner is visible at a time. The detail line gets the time of the
// last call in relative words, or an empty string if there was none.
void ConnectionStatusRow::draw() {
    const ConnectionStatus& status = model_.status();
    check_->setVisible(status.connected);
    spinner_->setVisible(!status.connected);
    headline_->setText(panels::text(status.headline()));
    const std::string words = model_.lastCallAt() ? relativeDateText(*model_.lastCallAt(), scheduler_.now(),
                                                                     {}, RelativeDateUnits::wide)
                                                  : std::string();
    detail_->setText(panels::text(status.detail(words)));
    QColor fill = status.connected ? kit::brand(palette()) : palette().color(QPalette::WindowText);
    // The colour is only a faint tint, 10 percent of the brand colour when connected and 8 percent
    // of the text colour while waiting, so the labels stay readable on it.
    fill.setAlphaF(status.connected ? 0.10f : 0.08f);
    setFill(fill);
    // Read as one element.
    setAccessibleName(headline_->text() + QStringLiteral(". ") + detail_->text());
}

// Paired with hideEvent, so the model knows whether its status is on screen.
void ConnectionStatusRow::showEvent(QShowEvent* event) {
    panels::Card::showEvent(event);
    model_.shown();
}

void ConnectionStatusRow::hideEvent(QHideEvent* event) {
    panels::Card::hideEvent(event);
    model_.hidden();
}

AgentCommandField::AgentCommandField(AgentSetupModel& model, Scheduler& scheduler, bool showHint,
                                     QWidget* parent)
    : QWidget(parent), model_(model), scheduler_(scheduler), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    // Without a hint the pointer stays unset, and draw() tests it before writing the text.
    if (showHint) {
        hint_ = panels::label({}, this, LabelStyle{.style = "callout", .secondary = true, .wrap = true});
        hint_->setObjectName(QStringLiteral("agentHint"));
        layout_->addWidget(hint_);
    }
    subscription_ = model_.observe([this] { draw(); });
    draw();
}

void AgentCommandField::draw() {
    // The copy field takes its command and label at construction, so each model change replaces
    // the whole widget. Deleting the old one also takes it out of the layout.
    delete field_;
    field_ = new kit::CopyField(QString::fromStdString(model_.command()),
                                QString::fromStdString(model_.copyLabel()), scheduler_, this);
    field_->setObjectName(QStringLiteral("agentCommand"));
    field_->setAccessibleName(QString::fromStdString(model_.copyLabel()));
    // Position 0 keeps the new field above the hint, which was added to the layout earlier;
    // appending would put it below.
    layout_->insertWidget(0, field_);
    if (hint_)
        hint_->setText(panels::text(model_.hint()));
}

// The caller gets a widget owned by the given parent; if that is null, the caller must place or
// delete it.
QWidget* stepHeader(const QString& title, const QString& text, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = panels::label(title, header, LabelStyle{.style = "title2", .weight = QFont::DemiBold});
    heading->setObjectName(QStringLiteral("stepTitle"));
    column->addWidget(heading);
    column->addWidget(panels::label(text, header, LabelStyle{.secondary = true, .wrap = true}));
    return header;
}

}  // namespace clipmoor
