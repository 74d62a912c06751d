/*
 * Shows the caption look of the model's document as a form, with the title card and end card
 * sections below it. An edit goes from a control straight to the model, and the model's notice
 * brings it back through refresh(), which sets the controls from the document. The combo boxes,
 * size buttons and check box are connected to signals that the user's actions raise and refresh()
 * does not, so writing the document back makes no new edit. Colours are picked in a dialog that
 * sends each change while it is still open.
 */
#include "AppViews/export/CaptionStyleSection.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/SegmentedControl.h"
#include "ExportLabels.h"
#include "ExportSymbols.h"

namespace clipmoor {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each item shows the option's label and carries its tag as item data. The tag is what the
// handlers send to the model and what select() looks up, so labels can be reworded without
// touching stored values.
QComboBox* picker(std::span<const CaptionOption> options, const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(name);
    for (const CaptionOption& option : options)
        combo->addItem(textOf(option.label), textOf(option.tag));
    return combo;
}

// The option whose tag is stored, or none (-1) for a value the picker does not offer.
void select(QComboBox* combo, const std::string& tag) {
    const int index = combo->findData(QString::fromStdString(tag));
    // setCurrentIndex() does not raise activated, the signal the pickers are connected to, so this
    // sends nothing back to the model.
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

// Each component is held to 0..1 first: a stored red of 1.3 is shown as 1.0, and -0.2 as 0.
QColor qColorOf(const CaptionColor& color) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.alpha, 0.0, 1.0)));
}

// An invalid colour becomes opaque white. toRgb() comes first because a QColor may hold another
// colour model, such as HSV. Without withAlpha the result is opaque, whatever alpha was picked.
CaptionColor captionColorOf(const QColor& picked, bool withAlpha) {
    const QColor rgb = picked.isValid() ? picked.toRgb() : QColor(Qt::white);
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), withAlpha ? rgb.alphaF() : 1.0};
}

// A colour button's face: the colour over a checkerboard, so a see-through colour reads as one.
QIcon swatch(const QColor& color) {
    QPixmap pixmap(28, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    // Grey squares of 4 pixels, 8 apart, with every second row shifted by 4: the row at y = 0
    // starts at x = 0, the row at y = 4 at x = 4, the row at y = 8 at x = 0 again.
    for (int y = 0; y < 16; y += 4)
        for (int x = (y / 4) % 2 * 4; x < 28; x += 8)
            painter.fillRect(x, y, 4, 4, QColor(204, 204, 204));
    painter.fillRect(pixmap.rect(), color);
    painter.setPen(QColor(0, 0, 0, 90));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is made one smaller to keep the right and bottom edges on the pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

}  // namespace

CaptionStyleSection::CaptionStyleSection(ReviewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName("Caption Style");
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel("Look", this);
    header->setFont(kit::styledFont(font(), "headline", QFont::DemiBold));
    layout->addWidget(header);

    form_ = new QFormLayout;
    style_ = picker(captionStyleOptions, "Style", this);
    // activated is raised by the user's choice, even of the item already chosen, and not by
    // select(). With currentIndexChanged each refresh that moves the index would edit the
    // document.
    QObject::connect(style_, &QComboBox::activated, this, [this](int index) {
        model_.setCaptionPreset(style_->itemData(index).toString().toStdString());
    });
    form_->addRow("Style", style_);

    position_ = picker(captionPositionOptions, "Position", this);
    QObject::connect(position_, &QComboBox::activated, this, [this](int index) {
        model_.setCaptionPosition(position_->itemData(index).toString().toStdString());
    });
    form_->addRow("Position", position_);

    auto* sizes = new QWidget(this);
    auto* sizeRow = new QHBoxLayout(sizes);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    auto* sizeControl = new kit::SegmentedControl(sizes);
    sizeControl->setAccessibleName("Size");
    size_ = sizeControl->group();
    for (const CaptionOption& option : captionSizeOptions) {
        QPushButton* button = sizeControl->addSegment(textOf(option.label));
        // refresh() finds the button to check by this name, so it has to be the tag as stored in
        // the document, not the label.
        button->setObjectName(textOf(option.tag));
        // The lambda holds its own copy of the tag, so it does not depend on the loop's variable.
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, tag = std::string(option.tag)] { model_.setCaptionSize(tag); });
    }
    sizeRow->addWidget(sizeControl);
    sizeRow->addStretch(1);
    form_->addRow("Size", sizes);

    weight_ = picker(captionWeightOptions, "Weight", this);
    QObject::connect(weight_, &QComboBox::activated, this, [this](int index) {
        model_.setCaptionWeight(weight_->itemData(index).toString().toStdString());
    });
    form_->addRow("Weight", weight_);

    textColor_ = new QToolButton(this);
    textColor_->setObjectName("textColor");
    textColor_->setAccessibleName("Text");
    QObject::connect(textColor_, &QToolButton::clicked, this, [this] { pickColor(false); });
    form_->addRow("Text", textColor_);

    background_ = new QCheckBox(this);
    background_->setObjectName("background");
    background_->setAccessibleName("Background");
    // clicked and not toggled: setChecked() in refresh() raises toggled, which would send the
    // document's own value back as an edit.
    QObject::connect(background_, &QCheckBox::clicked, this,
                     [this](bool on) { model_.setCaptionBackground(on); });
    form_->addRow("Background", background_);

    backgroundColor_ = new QToolButton(this);
    backgroundColor_->setObjectName("backgroundColor");
    backgroundColor_->setAccessibleName("Background color");
    QObject::connect(backgroundColor_, &QToolButton::clicked, this, [this] { pickColor(true); });
    form_->addRow("Background color", backgroundColor_);

    reset_ = new QPushButton("Reset Caption Style", this);
    reset_->setObjectName("resetCaptionStyle");
    QObject::connect(reset_, &QPushButton::clicked, this, [this] { model_.resetCaptionStyle(); });
    // Added without a label, so the button spans both columns; refresh() hides the whole row when
    // there is nothing to reset.
    form_->addRow(reset_);

    warning_ = new QWidget(this);
    warning_->setObjectName("captionWarning");
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto* warningSymbol = new QLabel(warning_);
    warningSymbol->setPixmap(exportui::symbol("exclamationmark.triangle", kit::warning(), 14));
    auto* warningText =
        exportui::plainLabel("These colours are hard to read; pick a lighter text or a darker background.",
                             warning_, "caption", QFont::Normal, kit::warning());
    warningText->setWordWrap(true);
    warningRow->addWidget(warningSymbol, 0, Qt::AlignTop);
    warningRow->addWidget(warningText, 1);
    form_->addRow(warning_);

    layout->addLayout(form_);
    auto* footer = exportui::dimmedLabel("Applies to every caption; sizes scale with each export.", this);
    footer->setWordWrap(true);
    layout->addWidget(footer);
    layout->addSpacing(12);
    // The flag picks the card: false for the title card, true for the end card. Each section
    // observes the model by itself, so refresh() here does not deal with them.
    titleCard_ = new CardSection(model_, false, this);
    layout->addWidget(titleCard_);
    layout->addSpacing(12);
    endCard_ = new CardSection(model_, true, this);
    layout->addWidget(endCard_);
    layout->addStretch(1);

    // Comes last because refresh() reads and sets the controls and form rows built above.
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

// Asks the layout and not the widget: isVisible() on the button would also be false while the
// section itself is not on screen.
bool CaptionStyleSection::showsBackgroundColor() const {
    return form_->isRowVisible(backgroundColor_);
}

// Reads the form anew from the document and keeps no copy of it, so undo and edits made in other
// views arrive the same way as edits made here.
void CaptionStyleSection::refresh() {
    const CaptionLookForm form = CaptionLookForm::of(model_.document());
    select(style_, form.preset);
    select(position_, form.position);
    select(weight_, form.weight);
    // No button checked for a size the buttons do not offer.
    size_->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off
    // during this loop; otherwise an unknown size would leave the old button checked. Turning it
    // on again restores one choice at a time for clicks.
    for (QAbstractButton* button : size_->buttons())
        button->setChecked(button->objectName().toStdString() == form.size);
    size_->setExclusive(true);
    // A new icon lays the form out again: only a changed colour gets one (every keystroke of a
    // caption tells this section too).
    if (form.text != shownText_) {
        shownText_ = form.text;
        textColor_->setIcon(swatch(qColorOf(form.text)));
    }
    background_->setChecked(form.background);
    form_->setRowVisible(backgroundColor_, form.background);
    // With no background colour in the form the last swatch stays. It is replaced once a different
    // colour arrives.
    if (form.backgroundColor && form.backgroundColor != shownBackground_) {
        shownBackground_ = form.backgroundColor;
        backgroundColor_->setIcon(swatch(qColorOf(*form.backgroundColor)));
    }
    form_->setRowVisible(reset_, form.canReset);
    form_->setRowVisible(warning_, form.warning);
}

// Builds a new dialog for each call, since the title, the alpha channel and the connected handler
// all depend on which colour is edited. The one before is deleted first, so two dialogs do not
// edit at once.
void CaptionStyleSection::pickColor(bool background) {
    const CaptionLookForm form = CaptionLookForm::of(model_.document());
    delete dialog_;
    dialog_ = new QColorDialog(this);
    dialog_->setObjectName(background ? "backgroundColorDialog" : "textColorDialog");
    dialog_->setWindowTitle(background ? "Background color" : "Text");
    dialog_->setOption(QColorDialog::DontUseNativeDialog);
    // Alpha is offered for the background alone; a text colour is stored opaque by
    // captionColorOf().
    dialog_->setOption(QColorDialog::ShowAlphaChannel, background);
    // Set before the signal is connected, so showing the present colour does not count as an edit.
    // A document without a background colour starts from CaptionColor::shade().
    dialog_->setCurrentColor(
        qColorOf(background ? form.backgroundColor.value_or(CaptionColor::shade()) : form.text));
    // Every step of a drag is an edit; the model joins the steps of one drag into one undo step.
    QObject::connect(dialog_, &QColorDialog::currentColorChanged, this,
                     [this, background](const QColor& color) {
                         if (background)
                             model_.setCaptionBackgroundColor(captionColorOf(color, true));
                         else
                             model_.setCaptionTextColor(captionColorOf(color, false));
                     });
    // open() returns at once, and the edits arrive later through the connection above.
    dialog_->open();
}

}  // namespace clipmoor
