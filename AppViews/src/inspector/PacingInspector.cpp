// The pacing tab: smart pacing, the trim as the clip lane set it, the manual speed segments and slow
// motion for single steps.

#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <array>
#include <cmath>
#include <vector>

#include "AppModels/text/DurationText.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/timeline/TimelineGeometry.h"
#include "InspectorForm.h"

namespace clipmoor::inspector {

namespace {

// A rate of 1 is not offered, so a segment holding 1 shows an empty box. The values all have exact
// binary forms, which lets showSegment find one with == instead of a tolerance.
constexpr std::array<double, 9> rateChoices{0.25, 0.5, 0.75, 1.5, 2, 3, 4, 6, 8};

// "2×", "0.5×", "1.25×": whole rates without decimals, others with at most two.
// The rate as the speed lane labels it, with the locale's decimal point.
QString rateText(double rate) {
    return QString::fromStdString(timeline::rateLabel(rate, QLocale().decimalPoint().toStdString()));
}

QString rangeText(double fromMs, double toMs) {
    return QString::fromStdString(durationText(fromMs, true) + " \u2013 " + durationText(toMs, true));
}

// A row stands for one segment by its id and keeps no copy of the segment. Its controls write to
// the model by that id, and the row learns the outcome when the list calls showSegment again.
class SpeedRow : public SelectableRow {
  public:
    // The click handler takes the model, the id and the start from the constructor's arguments,
    // because the base class is built before model_ and id_ exist.
    SpeedRow(ReviewModel& model, const SpeedSegment& segment, QWidget* parent)
        : SelectableRow(
              [&model, id = segment.id(), from = segment.fromMs] {
                  model.setSelection(TimelineSelection::speed(id));
                  model.seekToRawMs(from);
              },
              parent),
          model_(model),
          id_(segment.id()) {
        setObjectName(QString::fromStdString("speed-" + id_));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        range_ = plainLabel(rangeText(segment.fromMs, segment.toMs), this);
        range_->setFont(fixedDigits(range_->font()));
        row->addWidget(range_);
        row->addStretch(1);
        rate_ = new QComboBox(this);
        rate_->setAccessibleName(QStringLiteral("Rate"));
        rate_->setFixedWidth(76);
        // Each option carries its rate as item data, so the handler below reads a number back
        // instead of parsing the localised label.
        for (const double rate : rateChoices)
            rate_->addItem(rateText(rate), rate);
        row->addWidget(rate_);
        QAbstractButton* remove = symbolButton("trash", kit::roleColor(QPalette::WindowText),
                                               QStringLiteral("Remove this speed segment"),
                                               QStringLiteral("Remove speed segment"), this);
        row->addWidget(remove);
        // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so
        // showing a segment never writes its rate back to the model.
        QObject::connect(rate_, &QComboBox::activated, this,
                         [this](int index) { model_.setSpeed(id_, rate_->itemData(index).toDouble()); });
        QObject::connect(remove, &QAbstractButton::clicked, this, [this] { model_.removeSpeedSegment(id_); });
        // Comes last because showSegment needs both range_ and rate_.
        showSegment(segment);
    }

    void showSegment(const SpeedSegment& segment) {
        const bool selected = model_.selection() == TimelineSelection::speed(id_);
        setSelected(selected);
        QFont font = range_->font();
        // Both weights are set by name, so a row that loses the selection returns to normal. The
        // font is taken from the label itself, which keeps the fixed-width digits given in the
        // constructor.
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        range_->setFont(font);
        // A rate off the list (an agent may write any) selects no option.
        int index = -1;
        // A rate of 0.5 ends with index 1; a rate of 1.25 matches nothing and leaves -1, which
        // QComboBox shows as no choice.
        for (std::size_t i = 0; i < rateChoices.size(); ++i) {
            if (rateChoices[i] == segment.rate)
                index = static_cast<int>(i);
        }
        const QSignalBlocker blocker(rate_);
        rate_->setCurrentIndex(index);
    }

  private:
    ReviewModel& model_;
    std::string id_;
    QLabel* range_;
    QComboBox* rate_;
};

// The model holds every value shown here. Controls write to it, its notification runs refresh, and
// refresh writes the controls without waking their listeners, so the circle ends there.
class PacingInspector : public InspectorForm {
  public:
    PacingInspector(ReviewModel& model, QWidget* parent)
        : InspectorForm(QStringLiteral("Pacing"), parent), model_(model) {
        Section smart =
            addSection(QString(), QStringLiteral("Speeds up idle time, loading and typing with smooth "
                                                 "ramps. Taps and their results play at normal speed."));
        smart_ = makeSwitch(QStringLiteral("Smart pacing"), smart.frame);
        smart.body->addWidget(smart_);
        QObject::connect(smart_, &QCheckBox::toggled, this, [this](bool on) { model_.setSmartPacing(on); });

        Section trim =
            addSection(QStringLiteral("Trim"), QStringLiteral("Drag the handles on the Clip lane."));
        // The pairs hold the addresses of the label fields, so one loop both creates the labels
        // and fills start_ and end_. Their text stays empty until the first refresh.
        for (auto [name, value] : {std::pair{"Start", &start_}, std::pair{"End", &end_}}) {
            auto* row = new QHBoxLayout;
            row->addWidget(plainLabel(QString::fromUtf8(name), trim.frame));
            row->addStretch(1);
            *value = plainLabel(QString(), trim.frame);
            (*value)->setFont(fixedDigits((*value)->font()));
            (*value)->setAccessibleName(QString::fromUtf8(name));
            row->addWidget(*value);
            trim.body->addLayout(row);
        }
        resetTrim_ = new QPushButton(QStringLiteral("Reset Trim"), trim.frame);
        trim.body->addWidget(resetTrim_, 0, Qt::AlignLeft);
        QObject::connect(resetTrim_, &QPushButton::clicked, this, [this] { model_.resetTrim(); });

        Section speed = addSection(QStringLiteral("Speed segments"));
        hint_ = plainLabel(QStringLiteral("Drag across the Speed lane to speed up or slow down a part."),
                           speed.frame);
        makeSecondary(hint_);
        hint_->setWordWrap(true);
        speed.body->addWidget(hint_);
        auto* rows = new QVBoxLayout;
        // The inner layout joins the section before any row is made: RowList asks it for its
        // parent widget, and a layout attached to nothing would give null.
        speed.body->addLayout(rows);
        segments_ = std::make_unique<RowList<SpeedRow, std::string>>(rows);

        subscription_ = model_.observe([this] { refresh(); });
        // The first fill is asked for here, after segments_ and the labels exist, since refresh
        // uses them all.
        refresh();
    }

  private:
    void refresh() {
        const RenderDocument& document = model_.document();
        // Any other pacing value, or none at all, shows the switch as off.
        setChecked(smart_, document.pacing == std::optional<std::string>("smart"));
        const auto [start, end] = model_.trimRange();
        start_->setText(QString::fromStdString(durationText(start, true)));
        end_->setText(QString::fromStdString(durationText(end, true)));
        // trimRange gives a start and an end to show in either case; the button depends on whether
        // the document itself holds a trim.
        resetTrim_->setVisible(document.trim.has_value());

        // A missing list counts as an empty one, which brings the hint back and makes RowList drop
        // its rows.
        const std::vector<SpeedSegment> segments = document.speed.value_or(std::vector<SpeedSegment>{});
        hint_->setVisible(segments.empty());
        segments_->update(
            segments, [](const SpeedSegment& segment) { return segment.id(); },
            [this](std::size_t, const SpeedSegment& segment, QWidget* parent) {
                return new SpeedRow(model_, segment, parent);
            },
            [](SpeedRow& row, const SpeedSegment& segment) { row.showSegment(segment); });
        refreshSlowMotion();
    }

    void refreshSlowMotion() {
        const std::vector<TakeStep> none;
        // With no take loaded the reference binds to the empty local list, so the code below needs
        // no separate case for it.
        const std::vector<TakeStep>& steps = model_.take() ? model_.take()->log.steps : none;
        std::vector<std::int64_t> indices;
        for (const TakeStep& step : steps)
            indices.push_back(step.index);
        // The section is rebuilt just when the step indices differ, for example when 0, 1, 2
        // becomes 0, 1, 2, 3. Other changes of the model leave it in place, so an opened list
        // stays open.
        if (indices != slowIndices_) {
            retire(slowSection_);
            slowSection_ = nullptr;
            slowSwitches_.clear();
            slowIndices_ = indices;
            if (!steps.empty())
                buildSlowMotion(steps);
        }
        // Switch i belongs to step i: the switches were made in step order, and equal indices mean
        // equal lengths, so steps[i] is in range.
        for (std::size_t i = 0; i < slowSwitches_.size(); ++i)
            setChecked(slowSwitches_[i], model_.isSlowMo(steps[i]));
    }

    void buildSlowMotion(const std::vector<TakeStep>& steps) {
        Section section = addSection(QString(), QStringLiteral("Play a hero step at half speed."));
        slowSection_ = section.frame;
        section.frame->hide();  // shown once its rows are in
        auto* disclosure = new QToolButton(section.frame);
        disclosure->setText(QStringLiteral("Slow motion"));
        disclosure->setCheckable(true);
        // Starts closed. The arrow and the hidden group are set by hand to match, because the
        // toggled handler is connected later and has not run.
        disclosure->setChecked(false);
        disclosure->setArrowType(Qt::RightArrow);
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setAutoRaise(true);
        section.body->addWidget(disclosure);
        auto* group = new QWidget(section.frame);
        group->setObjectName(QStringLiteral("slowMotionSteps"));
        auto* list = new QVBoxLayout(group);
        list->setContentsMargins(12, 0, 0, 0);
        for (const TakeStep& step : steps) {
            // Steps are numbered from one for the reader: index 0 with the caption "Open cart"
            // gives "1. Open cart". Without a caption the action's JSON name stands in.
            const std::string title = std::to_string(step.index + 1) + ". " +
                                      step.caption.value_or(std::string(json::toString(step.action)));
            QCheckBox* box = makeSwitch(literalTitle(title), group);
            box->setAccessibleName(QString::fromStdString(title));
            list->addWidget(box);
            slowSwitches_.push_back(box);
            // The handler keeps its own copy of the step, since it outlives this call and the list
            // passed in may be gone by the time of a click.
            QObject::connect(box, &QCheckBox::toggled, this,
                             [this, step](bool on) { model_.setSlowMo(step, on); });
        }
        // Hidden explicitly, so the group stays closed when the frame around it is shown.
        group->setVisible(false);
        section.body->addWidget(group);
        QObject::connect(disclosure, &QToolButton::toggled, group, [disclosure, group](bool open) {
            disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            group->setVisible(open);
        });
        section.frame->show();
    }

    ReviewModel& model_;
    QCheckBox* smart_;
    QLabel* start_ = nullptr;
    QLabel* end_ = nullptr;
    QPushButton* resetTrim_;
    QLabel* hint_;
    std::unique_ptr<RowList<SpeedRow, std::string>> segments_;
    QWidget* slowSection_ = nullptr;
    // The step indices the present section was built for; slowSwitches_ follows the same order.
    std::vector<std::int64_t> slowIndices_;
    std::vector<QCheckBox*> slowSwitches_;
    // Declared last and so destroyed first, while the fields that refresh uses still exist.
    Observers::Subscription subscription_;
};

}  // namespace

// Callers get a plain QWidget because the class is local to this source file.
QWidget* makePacingInspector(ReviewModel& model, QWidget* parent) {
    return new PacingInspector(model, parent);
}

}  // namespace clipmoor::inspector
