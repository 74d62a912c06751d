// The style tab: the background around the app, the frame around it, and which marks are drawn.

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <vector>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "InspectorForm.h"
#include "RenderCore/Background.h"

namespace clipmoor::inspector {

namespace {

// The id is stored as item data and written to the style; the name is only shown in the list.
struct FrameChoice {
    const char* id;
    const char* name;
};
// refresh() finds the row by id, so each id must match the text kept in style.frame. A style whose
// frame is not listed here leaves the combo box with no row chosen.
constexpr std::array<FrameChoice, 5> frameChoices{{{"auto", "Automatic"},
                                                   {"device", "Device"},
                                                   {"device_light", "Device (light)"},
                                                   {"window", "Window"},
                                                   {"none", "Rounded corners only"}}};

constexpr int chipMinimumWidth = 58;
constexpr int chipSpacing = 10;
constexpr int swatchHeight = 38;

// With no take loaded this is false, so the form then shows its non-Mac wording and hides the
// pointer switch. take() is tested first because the second half dereferences it.
bool isMacTake(const ReviewModel& model) {
    return model.take() && model.take()->log.target.kind == TargetKind::macos;
}

// One background: its swatch in a selection ring, and its name.
class BackgroundChip : public QAbstractButton {
  public:
    // The accessible name is also the text paintEvent() draws, so changing it changes both.
    BackgroundChip(Background background, QWidget* parent)
        : QAbstractButton(parent), background_(std::move(background)) {
        setAccessibleName(QString::fromStdString(background_.name));
        setCheckable(true);  // carries the selected state for screen readers
        setFocusPolicy(Qt::TabFocus);
    }
    const std::string& id() const { return background_.id; }
    // Signals are blocked so that a selection coming from the model does not look like user input
    // to anything connected to toggled.
    void setSelected(bool selected) {
        // Told on every playhead tick: only a change repaints.
        if (isChecked() == selected)
            return;
        const QSignalBlocker blocker(this);
        setChecked(selected);
        update();
    }
    // Swatch 38, plus 4 for the ring around it, plus a gap of 4, plus one line of text.
    // paintEvent() places the name with the same sum, so the two must change together.
    QSize sizeHint() const override { return {chipMinimumWidth, swatchHeight + 4 + 4 + nameHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // Left empty, a click still emits clicked but does not flip the checked state.
    void nextCheckState() override {}  // the model decides what is selected
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring runs from 0.5 to 41.5 vertically; inset by 1.5 on each side, the swatch runs
        // from 2 to 40, which is the full 38.
        const QRectF ring(0.5, 0.5, width() - 1.0, swatchHeight + 4 - 1.0);
        const QRectF swatch = ring.adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath clip;
        clip.addRoundedRect(swatch, 7, 7);
        // The rounded clip must be undone before the selection ring is drawn, since the ring lies
        // outside the swatch and would be cut away.
        painter.save();
        painter.setClipPath(clip);
        kit::paintBackground(painter, swatch, background_);
        painter.restore();
        QColor separator = palette().color(QPalette::WindowText);
        separator.setAlphaF(0.18f);
        painter.setPen(QPen(separator, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        if (isChecked()) {
            // A pen 2 wide, centred 1 from the edge, covers 0 to 2 and so ends where the swatch
            // begins.
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(ring.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        }
        painter.setPen(isChecked() ? palette().color(QPalette::WindowText) : kit::secondaryText(palette()));
        painter.setFont(nameFont());
        const QRect nameRect(0, swatchHeight + 4 + 4, width(), nameHeight());
        painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(nameFont()).elidedText(accessibleName(), Qt::ElideRight, width()));
    }

  private:
    // Used for measuring as well as for drawing, so the reserved height fits the text.
    QFont nameFont() const {
        QFont font = kit::styledFont(this->font(), "caption");
        font.setPointSizeF(font.pointSizeF() * 0.9);
        return font;
    }
    int nameHeight() const { return QFontMetrics(nameFont()).height(); }

    Background background_;
};

// Chips in as many columns as fit, each at least 58 pt wide, 10 pt apart.
class ChipGrid : public QWidget {
  public:
    explicit ChipGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only records the chip, which is already a child of the grid; it gets its place at the next
    // resize.
    void add(BackgroundChip* chip) { chips_.push_back(chip); }
    // n columns need n * 58 + (n - 1) * 10, so one extra gap on the width makes it a plain
    // division: 280 gives 290 / 68 = 4. The floor of one keeps narrow widths from causing a
    // division by zero in the callers.
    int columns(int width) const {
        return std::max(1, (width + chipSpacing) / (chipMinimumWidth + chipSpacing));
    }
    bool hasHeightForWidth() const override { return true; }
    // The 8 is a margin of 4 above and 4 below. Ten chips at width 280 make 4 columns and (10 + 3)
    // / 4 = 3 rows, hence three chip heights and two gaps.
    int heightForWidth(int width) const override {
        if (chips_.empty())
            return 8;
        const int n = columns(width);
        const int rows = (static_cast<int>(chips_.size()) + n - 1) / n;
        return 8 + rows * chipHeight() + (rows - 1) * chipSpacing;
    }
    // The hinted width is 262 while the height is taken at 280; both give 4 columns, so the height
    // holds for either.
    QSize sizeHint() const override { return {4 * chipMinimumWidth + 3 * chipSpacing, heightForWidth(280)}; }
    // The height at a given width comes from heightForWidth; as a least height the one-column stack
    // would make the form taller than its content and show a scroll bar with nothing to scroll.
    QSize minimumSizeHint() const override { return {chipMinimumWidth, heightForWidth(sizeHint().width())}; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // Uses the same column count as heightForWidth(), so the rows fit the height that was
        // asked for. At width 300 there are 4 columns of (300 - 30) / 4 = 67.
        const int n = columns(width());
        const int cell = (width() - (n - 1) * chipSpacing) / n;
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            // Chips fill row by row in the order added: with 4 columns, index 5 lands in row 1,
            // column 1.
            const int row = static_cast<int>(i) / n;
            const int column = static_cast<int>(i) % n;
            chips_[i]->setGeometry(column * (cell + chipSpacing), 4 + row * (chipHeight() + chipSpacing),
                                   cell, chipHeight());
        }
    }

  private:
    // Every chip's hint has the same parts, so the first one is measured for all.
    int chipHeight() const { return chips_.empty() ? 0 : chips_.front()->sizeHint().height(); }
    std::vector<BackgroundChip*> chips_;
};

// The controls keep no state of their own: user input goes to the model through editStyle(), and
// refresh() copies the document's style back into them. The model is held by reference and must
// outlive this widget.
class StyleInspector : public InspectorForm {
  public:
    StyleInspector(ReviewModel& model, QWidget* parent)
        : InspectorForm(QStringLiteral("Style"), parent), model_(model) {
        Section background =
            addSection(QStringLiteral("Background"),
                       QStringLiteral("Shown around the app on landscape and square exports."));
        auto* grid = new ChipGrid(background.frame);
        grid->setObjectName(QStringLiteral("backgroundGrid"));
        for (const Background& each : Background::all()) {
            auto* chip = new BackgroundChip(each, grid);
            grid->add(chip);
            chips_.push_back(chip);
            // The id is copied into the handler because the loop variable is gone by the time of a
            // click.
            QObject::connect(chip, &QAbstractButton::clicked, this, [this, id = each.id] {
                model_.editStyle("Background", std::nullopt,
                                 [&](RenderStyle& style) { style.background = id; });
            });
        }
        background.body->addWidget(grid);

        Section look = addSection(QStringLiteral("Look"));
        auto* frameRow = new QHBoxLayout;
        frameRow->addWidget(plainLabel(QStringLiteral("Frame"), look.frame));
        frame_ = new QComboBox(look.frame);
        frame_->setAccessibleName(QStringLiteral("Frame"));
        for (const FrameChoice& choice : frameChoices)
            frame_->addItem(QString::fromUtf8(choice.name), QString::fromUtf8(choice.id));
        frameRow->addStretch(1);
        frameRow->addWidget(frame_);
        look.body->addLayout(frameRow);
        // activated fires only when the user picks a row, so setting the index in refresh() does
        // not start an edit.
        QObject::connect(frame_, &QComboBox::activated, this, [this](int index) {
            const std::string id = frame_->itemData(index).toString().toStdString();
            model_.editStyle("Frame", std::nullopt, [&](RenderStyle& style) { style.frame = id; });
        });

        captions_ = makeSwitch(QStringLiteral("Captions"), look.frame);
        touches_ = makeSwitch(QStringLiteral("Tap ripples"), look.frame);
        cursor_ = makeSwitch(QStringLiteral("Pointer"), look.frame);
        for (QCheckBox* box : {captions_, touches_, cursor_})
            look.body->addWidget(box);
        // Unlike activated, toggled also fires when code changes the box. Whatever sets these
        // three boxes from the model must keep that signal from arriving here, or a refresh would
        // count as an edit.
        QObject::connect(captions_, &QCheckBox::toggled, this, [this](bool on) {
            model_.editStyle("Captions", std::nullopt, [on](RenderStyle& style) { style.captions = on; });
        });
        QObject::connect(touches_, &QCheckBox::toggled, this, [this](bool on) {
            model_.editStyle("Ripples", std::nullopt, [on](RenderStyle& style) { style.touches = on; });
        });
        QObject::connect(cursor_, &QCheckBox::toggled, this, [this](bool on) {
            model_.editStyle("Pointer", std::nullopt, [on](RenderStyle& style) { style.cursor = on; });
        });

        // Comes after all controls are built, because refresh() uses every one of them and the
        // pointers have no value before that. The direct call fills in the first state.
        subscription_ = model_.observe([this] { refresh(); });
        refresh();
    }

  private:
    void refresh() {
        const RenderStyle& style = model_.document().style;
        for (BackgroundChip* chip : chips_)
            chip->setSelected(chip->id() == style.background);
        const QSignalBlocker blocker(frame_);
        frame_->setCurrentIndex(frame_->findData(QString::fromStdString(style.frame)));
        setChecked(captions_, style.captions);
        setChecked(touches_, style.touches);
        setChecked(cursor_, style.cursor);
        const bool mac = isMacTake(model_);
        const QString ripples = mac ? QStringLiteral("Click ripples") : QStringLiteral("Tap ripples");
        // The label is touched only when the kind of take changes it, and the accessible name is
        // set with it so that screen readers hear the same words.
        if (touches_->text() != ripples) {
            touches_->setText(ripples);
            touches_->setAccessibleName(ripples);
        }
        // Hiding the switch leaves style.cursor as it was.
        cursor_->setVisible(mac);
    }

    ReviewModel& model_;
    std::vector<BackgroundChip*> chips_;
    QComboBox* frame_;
    QCheckBox* captions_;
    QCheckBox* touches_;
    QCheckBox* cursor_;
    // Declared last, so it is destroyed before the other members, which its callback uses.
    Observers::Subscription subscription_;
};

}  // namespace

QWidget* makeStyleInspector(ReviewModel& model, QWidget* parent) {
    return new StyleInspector(model, parent);
}

}  // namespace clipmoor::inspector
