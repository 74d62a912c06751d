/*
 * Shows a tinted banner whose header counts a take's issues and whose lines list them when
 * unfolded. The header is a flat button with labels laid over it, so a click anywhere on it flips
 * the expanded state. That one flag decides both the visibility of the lines and the direction of
 * the chevron, and setExpanded keeps the two in step.
 */
#include "AppViews/editor/IssuesBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppViews/editor/EditorTexts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {
namespace {

// A label the header button shows: the clicks go to the button under it.
QLabel* passive(QLabel* label) {
    // Without this the label itself would be the mouse target, and the button under it would miss
    // its hover and pressed states.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// The label and the chevron are created as children of header_, so header_ has to be initialised
// before them.
IssuesBanner::IssuesBanner(std::vector<TakeIssue> issues, QWidget* parent)
    : QWidget(parent),
      header_(new QPushButton(this)),
      headerLabel_(passive(new QLabel(QString::fromStdString(issuesHeaderText(issues.size())), header_))),
      chevron_(passive(new QLabel(header_))) {
    setFont(kit::styledFont(font(), "callout"));
    auto* flat = static_cast<QPushButton*>(header_);
    flat->setFlat(true);
    flat->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    header_->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, so a screen reader needs the label's words given to it.
    header_->setAccessibleName(headerLabel_->text());

    auto* symbol = passive(new QLabel(header_));
    symbol->setPixmap(
        kit::symbolPixmap("exclamationmark.triangle.fill", kit::warning(), 14, devicePixelRatioF()));
    headerLabel_->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbol);
    row->addWidget(headerLabel_);
    row->addStretch(1);
    row->addWidget(chevron_);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. With no text it could end up lower than the label.
    header_->setMinimumHeight(headerLabel_->sizeHint().height());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    column->addWidget(header_);
    for (const TakeIssue& issue : issues) {
        // The agent wrote the message: shown as plain text.
        auto* line = new QLabel(QStringLiteral("\u2022 ") + QString::fromStdString(issue.message), this);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        kit::secondaryTint(line);
        line->hide();
        column->addWidget(line);
        lines_.push_back(line);
    }
    QObject::connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    // The chevron is a pixmap in a fixed colour, so a palette change calls for drawing it again.
    kit::onPaletteChange(chevron_, [this] { drawChevron(); });
    // Runs after the lines exist, so that the starting state goes through the same path as a later
    // click.
    setExpanded(false);
}

QString IssuesBanner::headerText() const {
    return headerLabel_->text();
}

void IssuesBanner::setExpanded(bool expanded) {
    expanded_ = expanded;
    drawChevron();
    for (QLabel* line : lines_)
        line->setVisible(expanded);
}

void IssuesBanner::drawChevron() {
    // The arrow shows what a click will do: up folds an open list, down unfolds a closed one. The
    // device pixel ratio keeps it sharp on scaled screens.
    chevron_->setPixmap(kit::symbolPixmap(expanded_ ? "chevron.up" : "chevron.down",
                                          kit::secondaryText(chevron_->palette()), 12,
                                          chevron_->devicePixelRatioF()));
}

void IssuesBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor wash = kit::warning();
    // At a tenth of full opacity the warning colour tints the background and the text over it
    // stays readable.
    wash.setAlphaF(0.1);
    painter.fillRect(rect(), wash);
}

}  // namespace clipmoor
