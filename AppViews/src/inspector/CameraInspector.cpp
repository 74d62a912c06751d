// The camera tab: how closely the automatic zooms follow the action, and the take's zooms one by one.

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <vector>

#include "AppModels/text/DurationText.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/SegmentedControl.h"
#include "CameraPath/ZoomPreset.h"
#include "InspectorForm.h"

namespace clipmoor::inspector {

namespace {

// The strength slider works in hundredths of the zoom factor.
constexpr int strengthMinimum = 125;
// With the minimum above, the slider covers factors from 1.25 to 2.80.
constexpr int strengthMaximum = 280;

// The title is the zoom's time range, followed by the caption of its step when the take has that
// step and the step has a caption.
std::string zoomTitle(const ReviewModel& model, const ZoomBlock& zoom) {
    std::string title = durationText(zoom.startMs, true) + " \u2013 " + durationText(zoom.endMs, true);
    if (zoom.step && model.take()) {
        for (const TakeStep& step : model.take()->log.steps) {
            // Steps are matched by their own index, not by their place in the log.
            if (step.index == *zoom.step) {
                if (step.caption)
                    title += "  " + *step.caption;
                break;
            }
        }
    }
    return title;
}

// The first zoom with the id, changed, and the whole list stored as the document's own.
void editZoom(ReviewModel& model, const std::string& id, const std::string& actionName,
              const std::function<void(ZoomBlock&)>& change) {
    std::vector<ZoomBlock> zooms = model.zooms();
    const auto found =
        std::find_if(zooms.begin(), zooms.end(), [&](const ZoomBlock& zoom) { return zoom.id() == id; });
    // An id that is no longer in the list leaves the document unedited.
    if (found == zooms.end())
        return;
    change(*found);
    // From here on document.zooms has a value, even if only one switch was flipped; that value is
    // what makes refresh() show "Reset to Automatic".
    model.edit(actionName, "zoom-" + id, [&](RenderDocument& document) { document.zooms = zooms; });
}

// One zoom's switch and strength slider. The row keeps the id rather than the block, because each
// edit looks the zoom up in the model's current list. Changes go out through editZoom, and
// showZoom brings the model's values back into the controls.
class ZoomRow : public SelectableRow {
  public:
    ZoomRow(ReviewModel& model, const ZoomBlock& zoom, QWidget* parent)
        : SelectableRow(
              [&model, id = zoom.id(), start = zoom.startMs] {
                  model.setSelection(TimelineSelection::zoom(id));
                  model.seekToRawMs(start);
              },
              parent),
          model_(model),
          id_(zoom.id()) {
        setObjectName(QString::fromStdString("zoom-" + id_));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(6, 2, 6, 2);
        column->setSpacing(6);
        enabled_ = makeSwitch(QString(), this);
        enabled_->setFont(fixedDigits(enabled_->font()));
        column->addWidget(enabled_);
        strengthRow_ = new QWidget(this);
        auto* strength = new QHBoxLayout(strengthRow_);
        strength->setContentsMargins(0, 0, 0, 0);
        slider_ = new QSlider(Qt::Horizontal, strengthRow_);
        slider_->setRange(strengthMinimum, strengthMaximum);
        slider_->setAccessibleName(QStringLiteral("Zoom strength"));
        value_ = plainLabel(QString(), strengthRow_);
        value_->setFixedWidth(38);
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value_->setFont(fixedDigits(value_->font()));
        makeSecondary(value_);
        strength->addWidget(slider_, 1);
        strength->addWidget(value_);
        column->addWidget(strengthRow_);

        QObject::connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
            editZoom(model_, id_, on ? "Zoom On" : "Zoom Off", [on](ZoomBlock& zoom) { zoom.enabled = on; });
        });
        QObject::connect(slider_, &QSlider::valueChanged, this, [this](int hundredths) {
            // Slider position 185 stores a factor of 1.85.
            const double scale = hundredths / 100.0;
            editZoom(model_, id_, "Zoom Strength", [scale](ZoomBlock& zoom) { zoom.scale = scale; });
        });
        // The switch was made without a text; this first call fills in the title and values.
        showZoom(zoom);
    }

    void showZoom(const ZoomBlock& zoom) {
        const QString title = literalTitle(zoomTitle(model_, zoom));
        // showZoom runs at each refresh, so the label is touched only when its title differs.
        if (enabled_->text() != title) {
            enabled_->setText(title);
            enabled_->setAccessibleName(QString::fromStdString(zoomTitle(model_, zoom)));
        }
        setChecked(enabled_, zoom.enabled);
        const bool selected = model_.selection() == TimelineSelection::zoom(id_);
        setSelected(selected);
        // A zoom that is off shows its strength only while selected, and then greyed out. One that
        // is on shows it whether selected or not.
        strengthRow_->setVisible(selected || zoom.enabled);
        slider_->setEnabled(zoom.enabled);
        // While the user holds the handle, the slider leads and the model's value is not written
        // back under it.
        if (!slider_->isSliderDown()) {
            // Without the blocker, merely showing a zoom could edit the document. A factor of 3.0
            // asks for 300, which the slider limits to 280; the signal would then store 2.8 in its
            // place.
            const QSignalBlocker blocker(slider_);
            // Rounded, not cut off: 2.3 * 100 comes out just below 230 in floating point and would
            // otherwise give 229.
            slider_->setValue(static_cast<int>(std::lround(zoom.scale * 100)));
        }
        // The label shows the zoom's own factor, so it still reads 3.0 where the slider stops at
        // 2.80. It has one decimal: 1.87 and 1.91 both read 1.9.
        value_->setText(QString::asprintf("%.1f\u00d7", zoom.scale));
    }

  private:
    ReviewModel& model_;
    std::string id_;
    QCheckBox* enabled_;
    QWidget* strengthRow_;
    QSlider* slider_;
    QLabel* value_;
};

// The tab's form. Its controls only write to the model; refresh() reads the model back after each
// change and sets the controls from it, so a change made elsewhere shows up the same way.
class CameraInspector : public InspectorForm {
  public:
    CameraInspector(ReviewModel& model, QWidget* parent)
        : InspectorForm(QStringLiteral("Camera"), parent), model_(model) {
        Section feel = addSection(
            QStringLiteral("Auto-zoom"),
            QStringLiteral(
                "The camera follows every tap and typed field. Subtle stays wide, Punchy gets close."));
        // The title on its own line: four segments beside it would not fit the narrowest column.
        feel.body->addWidget(plainLabel(QStringLiteral("Zoom feel"), feel.frame));
        auto* feelControl = new kit::SegmentedControl(feel.frame);
        feelControl->setAccessibleName(QStringLiteral("Zoom feel"));
        feel_ = feelControl->group();
        for (const ZoomPreset preset : ZoomPreset::allCases) {
            std::string title(preset.rawValue());
            // Raises the first letter for the label, as "subtle" to "Subtle". The raw value must
            // not be empty, and the cast matters because toupper is undefined for negative chars.
            title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            QPushButton* segment = feelControl->addSegment(QString::fromStdString(title), true);
            // The segment carries the unchanged raw value, which is what the style stores and what
            // refresh() compares, so the label can change freely.
            segment->setProperty("raw", QString::fromStdString(std::string(preset.rawValue())));
        }
        feel.body->addWidget(feelControl);
        // buttonClicked comes from clicks, not from checking a segment in code, so refresh() can
        // set the segments without editing the style.
        QObject::connect(feel_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* segment) {
            const std::string raw = segment->property("raw").toString().toStdString();
            model_.editStyle("Zoom Feel", std::nullopt, [&](RenderStyle& style) { style.zoom = raw; });
        });

        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        QLabel* title = plainLabel(QStringLiteral("Zooms"), header);
        title->setFont(kit::styledFont(title->font(), "headline", QFont::DemiBold));
        headerRow->addWidget(title);
        headerRow->addStretch(1);
        reset_ = new QPushButton(QStringLiteral("Reset to Automatic"), header);
        reset_->setFlat(true);
        reset_->setFont(kit::styledFont(reset_->font(), "caption"));
        reset_->setCursor(Qt::PointingHandCursor);
        kit::tint(reset_, QPalette::ButtonText, kit::roleColor(QPalette::Link));
        headerRow->addWidget(reset_);
        QObject::connect(reset_, &QPushButton::clicked, this, [this] { model_.useAutomaticZooms(); });
        Section zooms = addSection(QStringLiteral("Zooms"),
                                   QStringLiteral("Click a block on the Zoom lane to jump to it."), header);
        empty_ = plainLabel(QStringLiteral("No zooms in this take."), zooms.frame);
        makeSecondary(empty_);
        zooms.body->addWidget(empty_);
        auto* rows = new QVBoxLayout;
        zooms.body->addLayout(rows);
        rows_ = std::make_unique<RowList<ZoomRow, std::string>>(rows);

        subscription_ = model_.observe([this] { refresh(); });
        // Fills the form now rather than at the model's first change.
        refresh();
    }

  private:
    void refresh() {
        const std::string& zoom = model_.document().style.zoom;
        // An unknown feel checks no segment: the exclusive group would keep the last one checked.
        feel_->setExclusive(false);
        for (QAbstractButton* segment : feel_->buttons())
            setChecked(segment, segment->property("raw").toString().toStdString() == zoom);
        // Exclusive again, so that a click leaves just one segment checked.
        feel_->setExclusive(true);
        // Tests for a list of the document's own, not for zooms in it: an empty stored list can
        // still be reset.
        reset_->setVisible(model_.document().zooms.has_value());

        const std::vector<ZoomBlock> zooms = model_.zooms();
        empty_->setVisible(zooms.empty());
        // The three functions give a row's key, make a row for a new zoom, and update an existing
        // row. Keying by id ties a row to its zoom rather than to its position, and a new row
        // needs no update since its constructor calls showZoom.
        rows_->update(
            zooms, [](const ZoomBlock& zoom) { return zoom.id(); },
            [this](std::size_t, const ZoomBlock& zoom, QWidget* parent) {
                return new ZoomRow(model_, zoom, parent);
            },
            [](ZoomRow& row, const ZoomBlock& zoom) { row.showZoom(zoom); });
    }

    ReviewModel& model_;
    QButtonGroup* feel_;
    QPushButton* reset_;
    QLabel* empty_;
    std::unique_ptr<RowList<ZoomRow, std::string>> rows_;
    // Declared last and so destroyed first, while the rows that refresh() uses still exist.
    Observers::Subscription subscription_;
};

}  // namespace

// Callers get a plain QWidget, so the form's class can stay private to these sources.
QWidget* makeCameraInspector(ReviewModel& model, QWidget* parent) {
    return new CameraInspector(model, parent);
}

}  // namespace clipmoor::inspector
