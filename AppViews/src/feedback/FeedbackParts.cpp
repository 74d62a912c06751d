/*
 * Builds three small widgets of the feedback form: the page with the result, a row for one
 * attached file and the popup that lists takes. Each is filled once in its constructor from the
 * data passed in, so showing something else means making a new widget, as FeedbackView does.
 * Clicks leave through the std::function handed to the constructor; the widgets themselves do not
 * touch the draft.
 */
#include "AppViews/feedback/FeedbackParts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "AppFeature/feedback/FeedbackTexts.h"
#include "AppModels/text/FormattedDay.h"
#include "AppViews/feedback/FeedbackSymbols.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "FeedbackLabels.h"

namespace clipmoor {

using namespace feedbackui;

namespace {

// One line cut in the middle, so a long file name keeps its extension; the whole of it in the tooltip
// and for assistive technology.
kit::ElidedLabel* middleElided(const QString& text, QWidget* parent) {
    auto* label = new kit::ElidedLabel(text, Qt::ElideMiddle, parent);
    label->setToolTip(text);
    label->setAccessibleName(text);
    // With its width hint ignored, the label may become narrower than its text; otherwise a long
    // name would widen the form instead of being cut.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// One line cut at its end: a take's title or its caption in the picker (the row reads the whole title).
kit::ElidedLabel* endElided(const QString& text, QWidget* parent) {
    auto* label = new kit::ElidedLabel(text, Qt::ElideRight, parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

// The stretches above and below centre the symbol and the texts, and keep the button at the bottom
// edge.
FeedbackDone::FeedbackDone(const FeedbackFormState::Done& done, const QColor& tone,
                           std::function<void()> close, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(feedbackui::symbolPixmap(done.symbol, tone, 44, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = plainLabel(qt(done.title), this);
    QFont titleFont = title->font();
    // Scaled from the label's own font, so the title follows the application's text size: 10 pt
    // becomes 14 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* detail = plainLabel(qt(done.detail), this);
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignCenter);
    // A wrapped label placed by alignment gets its one-line height: give it its width and the
    // height of its lines there.
    detail->setFixedWidth(std::min(400, detail->fontMetrics().horizontalAdvance(detail->text()) + 8));
    // The width has to be fixed first, because the height is worked out from it. A text 150 pixels
    // wide gets 158 and one line; one of 900 pixels gets 400 and wraps.
    detail->setMinimumHeight(detail->heightForWidth(detail->width()));
    setSecondary(detail);
    column->addWidget(detail, 0, Qt::AlignHCenter);
    if (done.reference) {
        reference_ = new kit::CopyField(qt(*done.reference), QStringLiteral("reference"), scheduler, this);
        reference_->setMaximumWidth(260);
        column->addWidget(reference_, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setDefault(true);
    kit::setProminent(done_, true);
    // The parameter hides QWidget::close() here, so this runs the caller's function.
    connect(done_, &QPushButton::clicked, this, [close = std::move(close)] { close(); });
    bar->addWidget(done_);
    column->addLayout(bar);
}

// Pressing the remove button only calls `remove`; the row stays until its owner rebuilds the list.
AttachmentRow::AttachmentRow(const feedback::FeedbackAttachment& attachment, std::function<void()> remove,
                             QWidget* parent)
    : QWidget(parent), symbol_(feedbacktext::typeSymbol(attachment.name)) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(0, 2, 0, 2);
    auto* symbol = new QLabel(this);
    symbol->setFixedWidth(18);
    kit::showSymbol(symbol, symbol_, kit::secondaryText, 16);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(1);
    name_ = middleElided(qt(attachment.name), this);
    lines->addWidget(name_);
    auto* caption = plainLabel(qt(feedbacktext::attachmentCaption(attachment)), this);
    setCaptionFont(caption);
    setSecondary(caption);
    lines->addWidget(caption);
    // A link is sent as the file it points to: say which one when its name tells otherwise.
    if (attachment.url.filename().string() != attachment.name) {
        // An attachment named a.log whose path ends in b.log gets this third line with the whole
        // path; with equal names the row has two.
        auto* path = middleElided(QString::fromStdString(attachment.url.string()), this);
        setCaptionFont(path);
        setSecondary(path);
        lines->addWidget(path);
    }
    row->addLayout(lines, 1);
    remove_ = new QToolButton(this);
    remove_->setAutoRaise(true);
    // Drawn again when light and dark switch, like the row's texts.
    kit::onPaletteChange(remove_, [button = remove_] {
        button->setIcon(feedbackui::symbolIcon("xmark.circle.fill", kit::tertiaryText(button->palette())));
    });
    remove_->setToolTip(QStringLiteral("Remove"));
    // The button shows just an icon, so the file's name tells one row's button from another's for
    // assistive technology.
    remove_->setAccessibleName(QStringLiteral("Remove ") + qt(attachment.name));
    connect(remove_, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
    row->addWidget(remove_, 0, Qt::AlignVCenter);
}

// As a Qt::Popup this is a window of its own, which a click outside closes.
TakePicker::TakePicker(const std::vector<TakeLog>& takes, std::function<void(const std::string&)> pick,
                       QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(320, 300);
    setAccessibleName(QStringLiteral("Recent takes"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Recent takes"), this);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    heading->setContentsMargins(12, 12, 12, 6);
    column->addWidget(heading);
    // Without takes no scroll area is made and no row is added; the stretch keeps the text right
    // under the heading.
    if (takes.empty()) {
        auto* empty = new QLabel(QStringLiteral("No takes in the library yet."), this);
        empty->setContentsMargins(12, 12, 12, 12);
        setSecondary(empty);
        column->addWidget(empty);
        column->addStretch(1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so with no horizontal bar the labels elide instead of
    // running past the edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const TakeLog& take : takes) {
        // The whole row reacts: a flat button holding the two lines.
        auto* row = new QPushButton(list);
        row->setFlat(true);
        row->setAccessibleName(qt(take.title));
        auto* lines = new QVBoxLayout(row);
        lines->setSpacing(1);
        lines->setContentsMargins(12, 5, 12, 5);
        // A long title or project name ends in an ellipsis at the popup's edge.
        auto* title = endElided(qt(take.title), row);
        auto* caption = endElided(
            qt(take.project + std::string(feedbacktext::captionSeparator) + formattedDay(take.createdAt)),
            row);
        setCaptionFont(caption);
        setSecondary(caption);
        for (QLabel* label : {title, caption}) {
            // The labels lie on top of the button: the mouse has to pass through them for the
            // whole row to react.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(label);
        }
        // A button's size hint comes from its own text and icon, not from a layout inside it, so
        // without this the two lines would be squeezed. Read it only after both labels are in.
        row->setMinimumHeight(lines->sizeHint().height());
        // This close() is the popup's own and runs first, so the list is gone while the take is
        // gathered. `pick` is copied because each row needs one, the id because `takes` may not
        // outlive the constructor.
        connect(row, &QPushButton::clicked, this, [this, pick, id = take.takeId] {
            close();
            pick(id);
        });
        rows->addWidget(row);
        rows_.push_back(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

}  // namespace clipmoor
