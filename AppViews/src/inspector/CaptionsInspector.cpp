// The captions tab: the step captions on or off for the whole video, their look, and each step's
// wording and visibility.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <set>
#include <vector>

#include "AppViews/export/CaptionStyleSection.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "CaptionField.h"
#include "InspectorForm.h"

namespace clipmoor::inspector {

namespace {

// One step's row: its number, its caption field and an eye button. Edits go straight to the model,
// and what the row shows is read back from there by refresh(), so the row itself keeps no wording,
// only a copy of the step and the hidden state it last drew.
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
        // The name carries the index as it is while the label counts from one: index 0 gives
        // "caption-0" and shows 1.
        setObjectName(QStringLiteral("caption-%1").arg(step.index));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        row->setSpacing(8);
        QLabel* number = plainLabel(QString::number(step.index + 1), this);
        QFont font = fixedDigits(kit::styledFont(number->font(), "caption", QFont::DemiBold));
        number->setFont(font);
        // A fixed width lets the fields of all rows start at the same x, whatever the number.
        number->setFixedWidth(18);
        number->setAlignment(Qt::AlignCenter);
        makeSecondary(number);
        // The number and the button stay beside the field's first line as it grows.
        row->addWidget(number, 0, Qt::AlignTop);

        field_ = new CaptionField(this);
        field_->setAccessibleName(QStringLiteral("Caption for step %1").arg(step.index + 1));
        // Pressing into the text selects this row's step too (the filter lets the press through, so
        // the cursor still lands where it was pressed).
        field_->viewport()->installEventFilter(this);
        row->addWidget(field_, 1);
        // showText() doesn't trigger this callback, so a refresh that writes the field is not sent
        // back as an edit. The step is read when the callback runs, so after showStep() an edit
        // goes to the new step.
        field_->onEdited([this](const QString& text) { model_.setCaptionText(step_, text.toStdString()); });
        // As high as a field of one line, so the centred digits sit level with the caption's first
        // line.
        number->setFixedHeight(field_->heightForLines(1));

        // Made without tooltip and accessible name: the empty name tells refresh() that the button
        // has not been filled in yet.
        hide_ = symbolButton("eye", palette().color(QPalette::WindowText), QString(), QString(), this);
        // drawHidden() uses both the button and the field, so both are made before it is hooked
        // up.
        kit::onPaletteChange(hide_, [this] { drawHidden(); });
        row->addWidget(hide_, 0, Qt::AlignTop);
        QObject::connect(hide_, &QAbstractButton::clicked, this, [this] {
            // The state is asked of the model at the click and inverted: a visible caption gives
            // false here and passes true as the new hidden value. No text is passed along.
            const bool hidden = model_.isCaptionHidden(step_);
            model_.edit("Caption Visibility", std::nullopt, [&](RenderDocument& document) {
                setCaption(document, step_, std::nullopt, !hidden);
            });
        });
        refresh();
    }

    // For a row that is kept while the steps behind it were replaced. The copy is changed first,
    // because refresh() looks up wording, visibility and selection by it.
    void showStep(const TakeStep& step) {
        step_ = step;
        refresh();
    }

    // Eye symbol and text colour from the button's current palette; rerun on every palette change.
    void drawHidden() {
        const QPalette& colours = hide_->palette();
        const QColor colour = hidden_ ? kit::secondaryText(colours) : colours.color(QPalette::WindowText);
        hide_->setIcon(symbolIcon(hidden_ ? "eye.slash" : "eye", colour));
        QPalette fieldPalette = field_->palette();
        fieldPalette.setColor(QPalette::Text, colour);
        // Only the Text role changes. The field's own painting of elided lines uses that role too,
        // so a hidden caption looks dimmed whether or not it is cut.
        field_->setPalette(fieldPalette);
    }

    void refresh() {
        // Only a different text is written back: typing keeps its cursor, selection and input-method text.
        field_->showText(QString::fromStdString(model_.captionText(step_)));
        const bool hidden = model_.isCaptionHidden(step_);
        // The second test holds on the first call only. A caption that starts visible equals the
        // initial false of hidden_, and without this test its button would get neither tooltip nor
        // name.
        if (hidden != hidden_ || hide_->accessibleName().isEmpty()) {
            // Set before drawing, since drawHidden() picks symbol and colour from it.
            hidden_ = hidden;
            drawHidden();
            hide_->setToolTip(hidden ? QStringLiteral("Show this caption")
                                     : QStringLiteral("Hide this caption"));
            hide_->setAccessibleName(hidden ? QStringLiteral("Show caption")
                                            : QStringLiteral("Hide caption"));
        }
        setSelected(model_.selection() == TimelineSelection::caption(step_.index));
    }

    std::int64_t index() const { return step_.index; }

  protected:
    // Presses in a scroll area arrive at its viewport, not at the field or this row, so the row's
    // own press handler doesn't see them. This runs the same action through activate().
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_->viewport() && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            activate();
        return SelectableRow::eventFilter(watched, event);
    }

  private:
    ReviewModel& model_;
    // A copy rather than a pointer into the take, so it stays valid when the take's steps are
    // replaced.
    TakeStep step_;
    CaptionField* field_;
    QAbstractButton* hide_;
    // The state last drawn, which may lag behind the model until refresh() runs.
    bool hidden_ = false;
};

// The form follows the model: each notification runs refresh(), which sets the switch, updates the
// rows and scrolls to a newly selected caption. It remembers the steps, overrides and selection it
// last showed, and the differences decide which rows need work.
class CaptionsInspector : public InspectorForm {
  public:
    // The selection is taken over at the start, so the first refresh() sees no change and doesn't
    // scroll.
    CaptionsInspector(ReviewModel& model, QWidget* parent)
        : InspectorForm(QStringLiteral("Captions"), parent), model_(model), selection_(model.selection()) {
        Section show =
            addSection(QString(), QStringLiteral("Your agent wrote one caption per step. Edit the "
                                                 "wording or hide one; the take is not filmed again."));
        show_ = makeSwitch(QStringLiteral("Show captions"), show.frame);
        show.body->addWidget(show_);
        // refresh() sets this switch with signals blocked, so a model change doesn't come back
        // here as another edit.
        QObject::connect(show_, &QCheckBox::toggled, this, [this](bool on) {
            model_.editStyle("Captions", std::nullopt, [on](RenderStyle& style) { style.captions = on; });
        });

        auto* look = new CaptionStyleSection(model_, widget());
        // The last item of the column is a stretch; inserting at count - 1 puts the section just
        // before it.
        sections()->insertWidget(sections()->count() - 1, look);

        Section steps = addSection(QStringLiteral("Steps"));
        steps_ = steps.frame;
        empty_ = plainLabel(QStringLiteral("This take has no steps."), steps.frame);
        makeSecondary(empty_);
        steps.body->addWidget(empty_);
        auto* rows = new QVBoxLayout;
        steps.body->addLayout(rows);
        rows_ = std::make_unique<RowList<CaptionRow, std::int64_t>>(rows);

        // refresh() uses the switch, the steps frame, the empty label and the row list, so
        // observing starts after they exist. The direct call fills the form without waiting for a
        // change.
        subscription_ = model_.observe([this] { refresh(); });
        refresh();
    }

  private:
    void refresh() {
        const bool captions = model_.document().style.captions;
        setChecked(show_, captions);
        steps_->setEnabled(captions);

        // A named empty list gives the reference below something to refer to when there is no
        // take.
        const std::vector<TakeStep> none;
        const std::vector<TakeStep>& steps = model_.take() ? model_.take()->log.steps : none;
        empty_->setVisible(steps.empty());
        // A keystroke changes one step's caption: only the rows whose override or selection changed
        // are shown again, not every row of a long take.
        const std::set<std::int64_t> changed = changedSteps();
        // The address of the steps stands for their identity, which avoids comparing them one by
        // one. When it differs, kept rows must receive their step again, as their copies came from
        // the former list.
        const bool everyRow = steps.data() != shownSteps_;
        shownSteps_ = steps.data();
        rows_->update(
            steps, [](const TakeStep& step) { return step.index; },
            [this](std::size_t, const TakeStep& step, QWidget* parent) {
                return new CaptionRow(model_, step, parent);
            },
            [&](CaptionRow& row, const TakeStep& step) {
                if (everyRow)
                    row.showStep(step);
                else if (changed.contains(step.index))
                    row.refresh();
            });

        // Done last for two reasons: changedSteps() needs the former selection to find the row
        // losing its highlight, and the row to scroll to may have been made by the update above.
        if (model_.selection() != selection_) {
            selection_ = model_.selection();
            if (selection_ && selection_->kind == TimelineSelection::Kind::caption)
                centre(selection_->step);
        }
    }

    // The steps whose first override differs from the one last shown, and those selected before or now.
    std::set<std::int64_t> changedSteps() {
        const std::vector<CaptionEdit>& edits = model_.document().captions;
        std::set<std::int64_t> changed = changedCaptionSteps(shownEdits_, edits);
        // The overrides are copied only when a difference was found, so other model changes cost
        // no copy.
        if (!changed.empty())
            shownEdits_ = edits;
        const auto selectedStep = [](const std::optional<TimelineSelection>& selection) {
            return selection && selection->kind == TimelineSelection::Kind::caption
                       ? std::optional<std::int64_t>(selection->step)
                       : std::nullopt;
        };
        if (model_.selection() != selection_) {
            // Both ends of a move need redrawing: going from step 2 to step 5 adds 2, which loses
            // its tint, and 5, which gains it. A selection of another kind adds nothing.
            for (const auto step : {selectedStep(selection_), selectedStep(model_.selection())}) {
                if (step)
                    changed.insert(*step);
            }
        }
        return changed;
    }

    // Scrolls so that the row's middle lies in the middle of the viewport; without a row for this
    // index nothing happens.
    void centre(std::int64_t index) {
        for (CaptionRow* row : rows_->rows()) {
            if (row->index() != index)
                continue;
            // Rows made in this same turn are placed first, so the row's place is final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            widget()->layout()->activate();
            // Measured within the content widget, so the current scroll position doesn't matter. A
            // middle at 900 in a viewport 400 high gives 700; near the ends the scroll bar limits
            // the value to its range.
            const int middle = row->mapTo(widget(), QPoint(0, row->height() / 2)).y();
            verticalScrollBar()->setValue(middle - viewport()->height() / 2);
            return;
        }
    }

    ReviewModel& model_;
    std::optional<TimelineSelection> selection_;
    // What the rows show: the take's steps (their storage) and the document's overrides.
    const TakeStep* shownSteps_ = nullptr;
    std::vector<CaptionEdit> shownEdits_;
    QCheckBox* show_;
    QWidget* steps_;
    QLabel* empty_;
    std::unique_ptr<RowList<CaptionRow, std::int64_t>> rows_;
    // Declared last, so it is destroyed before the members that refresh() uses.
    Observers::Subscription subscription_;
};

}  // namespace

// The parent owns the form. The model is kept by reference and must outlive it.
QWidget* makeCaptionsInspector(ReviewModel& model, QWidget* parent) {
    return new CaptionsInspector(model, parent);
}

}  // namespace clipmoor::inspector
