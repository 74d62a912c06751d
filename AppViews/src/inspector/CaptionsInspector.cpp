// The captions tab: the step captions on or off for the whole video, their look, and each step's
// wording and visibility.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <vector>

#include "AppViews/export/CaptionStyleSection.h"
#include "AppViews/kit/KitColors.h"
#include "InspectorForm.h"

namespace clipmoor::inspector {

namespace {

class CaptionRow : public SelectableRow {
  public:
    CaptionRow(ReviewModel& model, const TakeStep& step, QWidget* parent)
        : SelectableRow(
              [&model, index = step.index, tMs = step.tMs] {
                  model.setSelection(TimelineSelection::caption(index));
                  model.seekToRawMs(tMs);
              },
              parent),
          model_(model),
          step_(step) {
        setObjectName(QStringLiteral("caption-%1").arg(step.index));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        row->setSpacing(8);
        QLabel* number = plainLabel(QString::number(step.index + 1), this);
        QFont font = fixedDigits(kit::styledFont(number->font(), "caption", QFont::DemiBold));
        number->setFont(font);
        number->setFixedWidth(18);
        number->setAlignment(Qt::AlignCenter);
        makeSecondary(number);
        row->addWidget(number);

        field_ = new QLineEdit(this);
        field_->setPlaceholderText(QStringLiteral("Caption"));
        field_->setFrame(false);
        field_->setAccessibleName(QStringLiteral("Caption for step %1").arg(step.index + 1));
        row->addWidget(field_, 1);
        QObject::connect(field_, &QLineEdit::textEdited, this,
                         [this](const QString& text) { model_.setCaptionText(step_, text.toStdString()); });

        hide_ = symbolButton("eye", palette().color(QPalette::WindowText), QString(), QString(), this);
        row->addWidget(hide_);
        QObject::connect(hide_, &QAbstractButton::clicked, this, [this] {
            const bool hidden = model_.isCaptionHidden(step_);
            model_.edit("Caption Visibility", std::nullopt, [&](RenderDocument& document) {
                setCaption(document, step_, std::nullopt, !hidden);
            });
        });
        refresh();
    }

    void refresh() {
        // Only a different text is written back: typing keeps its cursor, selection and input-method text.
        const QString text = QString::fromStdString(model_.captionText(step_));
        if (field_->text() != text)
            field_->setText(text);
        const bool hidden = model_.isCaptionHidden(step_);
        if (hidden != hidden_ || hide_->accessibleName().isEmpty()) {
            hidden_ = hidden;
            const QColor primary = palette().color(QPalette::WindowText);
            const QColor colour = hidden ? kit::secondaryText(palette()) : primary;
            hide_->setIcon(symbolIcon(hidden ? "eye.slash" : "eye", colour));
            hide_->setToolTip(hidden ? QStringLiteral("Show this caption")
                                     : QStringLiteral("Hide this caption"));
            hide_->setAccessibleName(hidden ? QStringLiteral("Show caption")
                                            : QStringLiteral("Hide caption"));
            QPalette fieldPalette = field_->palette();
            fieldPalette.setColor(QPalette::Text, colour);
            field_->setPalette(fieldPalette);
        }
        setSelected(model_.selection() == TimelineSelection::caption(step_.index));
    }

    std::int64_t index() const { return step_.index; }

  private:
    ReviewModel& model_;
    TakeStep step_;
    QLineEdit* field_;
    QAbstractButton* hide_;
    bool hidden_ = false;
};

class CaptionsInspector : public InspectorForm {
  public:
    CaptionsInspector(ReviewModel& model, QWidget* parent)
        : InspectorForm(QStringLiteral("Captions"), parent), model_(model), selection_(model.selection()) {
        Section show =
            addSection(QString(), QStringLiteral("Your agent wrote one caption per step. Edit the "
                                                 "wording or hide one; the take is not filmed again."));
        show_ = makeSwitch(QStringLiteral("Show captions"), show.frame);
        show.body->addWidget(show_);
        QObject::connect(show_, &QCheckBox::toggled, this, [this](bool on) {
            model_.editStyle("Captions", std::nullopt, [on](RenderStyle& style) { style.captions = on; });
        });

        auto* look = new CaptionStyleSection(model_, widget());
        sections()->insertWidget(sections()->count() - 1, look);

        Section steps = addSection(QStringLiteral("Steps"));
        steps_ = steps.frame;
        empty_ = plainLabel(QStringLiteral("This take has no steps."), steps.frame);
        makeSecondary(empty_);
        steps.body->addWidget(empty_);
        auto* rows = new QVBoxLayout;
        steps.body->addLayout(rows);
        rows_ = std::make_unique<RowList<CaptionRow, std::int64_t>>(rows);

        subscription_ = model_.observe([this] { refresh(); });
        refresh();
    }

  private:
    void refresh() {
        const bool captions = model_.document().style.captions;
        setChecked(show_, captions);
        steps_->setEnabled(captions);

        const std::vector<TakeStep> none;
        const std::vector<TakeStep>& steps = model_.take() ? model_.take()->log.steps : none;
        empty_->setVisible(steps.empty());
        rows_->update(
            steps, [](const TakeStep& step) { return step.index; },
            [this](std::size_t, const TakeStep& step, QWidget* parent) {
                return new CaptionRow(model_, step, parent);
            },
            [](CaptionRow& row, const TakeStep&) { row.refresh(); });

        if (model_.selection() != selection_) {
            selection_ = model_.selection();
            if (selection_ && selection_->kind == TimelineSelection::Kind::caption)
                centre(selection_->step);
        }
    }

    void centre(std::int64_t index) {
        for (CaptionRow* row : rows_->rows()) {
            if (row->index() != index)
                continue;
            // Rows made in this same turn are placed first, so the row's place is final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            widget()->layout()->activate();
            const int middle = row->mapTo(widget(), QPoint(0, row->height() / 2)).y();
            verticalScrollBar()->setValue(middle - viewport()->height() / 2);
            return;
        }
    }

    ReviewModel& model_;
    std::optional<TimelineSelection> selection_;
    QCheckBox* show_;
    QWidget* steps_;
    QLabel* empty_;
    std::unique_ptr<RowList<CaptionRow, std::int64_t>> rows_;
    Observers::Subscription subscription_;
};

}  // namespace

QWidget* makeCaptionsInspector(ReviewModel& model, QWidget* parent) {
    return new CaptionsInspector(model, parent);
}

}  // namespace clipmoor::inspector
