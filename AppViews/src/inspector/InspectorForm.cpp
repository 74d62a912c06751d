/*
 * Supplies the labels, switches, buttons, sections and clickable rows that inspector forms are put
 * together from. A form is a scroll area holding one column that ends in a stretch; addSection()
 * places each section before that stretch through insertSection() and hands back the parts for the
 * caller to fill. A selectable row runs its callback on a left press or through activate(), while
 * its tint is set separately with setSelected(). retire() and clearLayout() remove widgets with
 * delayed deletion, so they can be used while a widget is still handling an event.
 */
#include "InspectorForm.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor::inspector {

QIcon symbolIcon(std::string_view symbol, const QColor& color) {
    return kit::symbolIcon(symbol, color);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, so that wording such as "<b>" is shown as typed and not taken for rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void makeSecondary(QWidget* widget) {
    kit::secondaryTint(widget);
}

QLabel* footerLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(kit::styledFont(label->font(), "caption"));
    makeSecondary(label);
    return label;
}

// Qt reads a single & in a button's title as a shortcut mark. "R&D" becomes "R&&D" here and is
// displayed as "R&D".
QString literalTitle(const std::string& text) {
    QString title = QString::fromStdString(text);
    title.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return title;
}

QCheckBox* makeSwitch(const QString& title, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    // The accessible name is not a title with shortcut marks, so the doubling is undone: "R&&D" is
    // read as "R&D".
    box->setAccessibleName(QString(title).replace(QStringLiteral("&&"), QStringLiteral("&")));
    return box;
}

// Shows a state that comes from the model. Signals are blocked meanwhile, so handlers of toggled()
// hear of the user's changes and not of this one.
void setChecked(QAbstractButton* button, bool on) {
    if (button->isChecked() == on)
        return;
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

QAbstractButton* symbolButton(std::string_view symbol, kit::PaletteColor color, const QString& help,
                              const QString& accessibleName, QWidget* parent) {
    // The other overload sets up the button with an invalid colour; the icon's real colour is then
    // left to showSymbolIcon().
    QAbstractButton* button = symbolButton(symbol, QColor(), help, accessibleName, parent);
    kit::showSymbolIcon(button, std::string(symbol), std::move(color));
    return button;
}

QAbstractButton* symbolButton(std::string_view symbol, const QColor& color, const QString& help,
                              const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, color));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QFont fixedDigits(const QFont& base) {
    // The app's font draws its digits one width apart already; hinting full metrics keeps a
    // changing time from shifting by fractions of a pixel.
    QFont font = base;
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

InspectorForm::InspectorForm(const QString& name, QWidget* parent) : QScrollArea(parent) {
    setObjectName(name);
    setAccessibleName(name);
    // The content takes the viewport's width, so long text wraps instead of running out sideways,
    // where there is no scroll bar.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(14, 10, 14, 14);
    sections_->setSpacing(16);
    // Takes the spare height, keeping the sections at the top. It must stay the last item, since
    // new sections are inserted at count - 1.
    sections_->addStretch(1);
    setWidget(content);
}

Section InspectorForm::addSection(const QString& title, const QString& footer, QWidget* headerRow) {
    // A header row replaces the title, so an empty title is passed and no label is made.
    Section section = insertSection(sections_->count() - 1, headerRow ? QString() : title, footer);
    if (headerRow) {
        section.header = headerRow;
        headerRow->setParent(section.frame);
        static_cast<QVBoxLayout*>(section.frame->layout())->insertWidget(0, headerRow);
        // Changing a widget's parent hides it, so it has to be shown again.
        headerRow->show();
    }
    return section;
}

// Title and footer lie in the outer column, around the framed box; callers add their content to
// the box through body. The position must not be past the stretch, or the section would end up
// below it.
Section InspectorForm::insertSection(int position, const QString& title, const QString& footer) {
    Section section;
    section.frame = new QFrame(widget());
    section.frame->setAccessibleName(title);
    auto* outer = new QVBoxLayout(section.frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    if (!title.isEmpty()) {
        QLabel* header = plainLabel(title, section.frame);
        header->setFont(kit::styledFont(header->font(), "headline", QFont::DemiBold));
        outer->addWidget(header);
        section.header = header;
    }
    auto* box = new QFrame(section.frame);
    box->setObjectName(QStringLiteral("sectionBody"));
    box->setFrameShape(QFrame::StyledPanel);
    section.body = new QVBoxLayout(box);
    section.body->setContentsMargins(10, 8, 10, 8);
    section.body->setSpacing(8);
    outer->addWidget(box);
    if (!footer.isEmpty())
        outer->addWidget(footerLabel(footer, section.frame));
    sections_->insertWidget(position, section.frame);
    // A section added to a form on screen shows at once, not on the next turn of the event loop.
    section.frame->show();
    return section;
}

SelectableRow::SelectableRow(std::function<void()> onClick, QWidget* parent)
    : QFrame(parent), onClick_(std::move(onClick)) {}

void SelectableRow::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

// Runs the row's action for callers other than its own press handler. The enabled test is needed
// here because such calls don't pass through Qt, which withholds mouse presses from disabled
// widgets.
void SelectableRow::activate() {
    if (onClick_ && isEnabled())
        onClick_();
}

void SelectableRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick_) {
        onClick_();
        // Accepting keeps the press from travelling on to the parent widgets.
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

// The tint is painted before the row's children, so it shows through those that fill no background
// of their own.
void SelectableRow::paintEvent(QPaintEvent* event) {
    if (selected_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    QFrame::paintEvent(event);
}

// The widget vanishes at once but is deleted later, as it may be the sender of the signal being
// handled. Clearing its name keeps a search by name from finding it instead of a successor.
void retire(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setObjectName(QString());
    widget->deleteLater();
}

// Empties the layout but keeps it for reuse. Taking an item hands over its ownership: for a widget
// the item is just a wrapper, deleted here while the widget is retired; a nested layout is its own
// item, so it is emptied first and then deleted.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            retire(widget);
        if (QLayout* child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

}  // namespace clipmoor::inspector
