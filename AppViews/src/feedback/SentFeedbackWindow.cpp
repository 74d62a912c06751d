#include "AppViews/feedback/SentFeedbackWindow.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include "AppFeature/feedback/FeedbackTexts.h"
#include "AppModels/text/FormattedDay.h"
#include "AppViews/feedback/FeedbackSymbols.h"
#include "AppViews/kit/BringForward.h"
#include "AppViews/kit/ElidedLabel.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "Feedback/AttachmentPolicy.h"
#include "FeedbackLabels.h"

namespace clipmoor {

using namespace feedback;
using namespace feedbackui;

namespace {

QString dateText(const SentFeedback& entry) {
    return qt(shortDateTime(entry.date));
}

// Two lines per report: its headline, and the caption of reference, kind, sender and date.
QWidget* rowWidget(const SentFeedback& entry, const QString& date, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(8, 5, 8, 5);
    lines->setSpacing(2);
    auto* headline = new kit::ElidedLabel(qt(entry.headline()), Qt::ElideRight, row);
    headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* caption = plainLabel(qt(feedbacktext::rowCaption(entry, date.toStdString())), row);
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setCaptionFont(caption);
    setSecondary(caption);
    lines->addWidget(headline);
    lines->addWidget(caption);
    return row;
}

// A value of any length: it wraps, and a run too long for the pane never widens the pane (a label's
// minimum width would otherwise be its longest word).
QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setMinimumWidth(1);
    return label;
}

}  // namespace

SentFeedbackView::SentFeedbackView(const FeedbackSentLog& log, std::optional<std::string> selecting,
                                   QWidget* parent)
    : QWidget(parent), model_(log, std::move(selecting)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);

    auto* listPane = new QWidget(split);
    listPane->setMinimumWidth(240);
    auto* stack = new QStackedLayout(listPane);
    stack->setStackingMode(QStackedLayout::StackAll);
    list_ = new QListWidget(listPane);
    list_->setAccessibleName(QStringLiteral("Sent reports"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    placard_ = new QWidget(listPane);
    auto* placard = new QVBoxLayout(placard_);
    placard->addStretch(1);
    auto* symbol = new QLabel(placard_);
    kit::showSymbol(symbol, "paperplane", kit::secondaryText, 36);
    placard->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = plainLabel(QStringLiteral("No feedback sent yet"), placard_);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    placard->addWidget(title, 0, Qt::AlignHCenter);
    auto* description = plainLabel(QStringLiteral("Reports you or your agent send appear here."), placard_);
    setSecondary(description);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    placard->addWidget(description);
    placard->addStretch(1);
    placard_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(placard_);
    stack->addWidget(list_);
    split->addWidget(listPane);

    scroll_ = new QScrollArea(split);
    scroll_->setWidgetResizable(true);
    scroll_->setMinimumWidth(360);
    detail_ = makeDetail();
    detail_->setVisible(false);
    scroll_->setWidget(detail_);
    split->addWidget(scroll_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({280, 480});

    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (filling_)
            return;
        model_.select(current
                          ? std::optional<std::string>(current->data(Qt::UserRole).toString().toStdString())
                          : std::nullopt);
    });
    subscription_ = model_.observe([this] {
        const bool reloaded = shownRevision_ != model_.revision();
        renderList();
        renderDetail(reloaded);
        shownRevision_ = model_.revision();
    });
    model_.reload();
}

void SentFeedbackView::renderList() {
    filling_ = true;
    if (shownRevision_ != model_.revision()) {
        list_->clear();
        dateTexts_.clear();
        for (const SentFeedback& entry : model_.entries()) {
            const QString& date = dateTexts_.try_emplace(entry.id, dateText(entry)).first->second;
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, qt(entry.id));
            item->setData(Qt::AccessibleTextRole, qt(entry.headline()));
            QWidget* row = rowWidget(entry, date, list_);
            item->setSizeHint(row->sizeHint());
            list_->setItemWidget(item, row);
        }
    }
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (model_.selection() && item->data(Qt::UserRole).toString().toStdString() == *model_.selection()) {
            list_->setCurrentItem(item);
            break;
        }
    }
    if (!model_.selected())
        list_->setCurrentItem(nullptr);
    placard_->setVisible(model_.entries().empty());
    filling_ = false;
}

QLabel* SentFeedbackView::detailValue(const QString& row) const {
    if (!detail())
        return nullptr;
    auto* value = detail_->findChild<QLabel*>(QStringLiteral("value:") + row);
    return value && !value->isHidden() ? value : nullptr;
}

QWidget* SentFeedbackView::detail() const {
    return shownDetail_ ? detail_ : nullptr;
}

QWidget* SentFeedbackView::makeDetail() {
    auto* detail = new QWidget();
    auto* sections = new QVBoxLayout(detail);
    sections->setSpacing(12);

    auto* facts = new QGroupBox(detail);
    facts_ = new QFormLayout(facts);
    for (const QString& label :
         {QStringLiteral("Reference"), QStringLiteral("Status"), QStringLiteral("Sent"),
          QStringLiteral("From"), QStringLiteral("Kind"), QStringLiteral("Reply to")}) {
        // Short values stay on one line: a wrapping label is measured again at every layout. An
        // address has no spaces to wrap at: too long, it is cut in the middle.
        const bool wraps = label == QStringLiteral("Status") || label == QStringLiteral("From");
        QLabel* valueLabel = label == QStringLiteral("Reply to")
                                 ? new kit::ElidedLabel(QString(), Qt::ElideMiddle, facts)
                             : wraps ? wrappingLabel(QString(), facts)
                                     : plainLabel(QString(), facts);
        valueLabel->setObjectName(QStringLiteral("value:") + label);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valueLabel->setAccessibleName(label);
        facts_->addRow(plainLabel(label, facts), valueLabel);
    }
    sections->addWidget(facts);

    auto* messageBox = new QGroupBox(QStringLiteral("Message"), detail);
    auto* messageLayout = new QVBoxLayout(messageBox);
    message_ = wrappingLabel(QString(), messageBox);
    message_->setObjectName(QStringLiteral("value:Message"));
    message_->setAccessibleName(QStringLiteral("Message"));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLayout->addWidget(message_);
    sections->addWidget(messageBox);

    auto* filesBox = new QGroupBox(QStringLiteral("Files"), detail);
    files_ = new QFormLayout(filesBox);
    auto* none = plainLabel(QStringLiteral("None"), filesBox);
    none->setObjectName(QStringLiteral("value:Files"));
    setSecondary(none);
    files_->addRow(none);
    sections->addWidget(filesBox);

    auto* diagnosticsBox = new QGroupBox(QStringLiteral("Diagnostics"), detail);
    auto* diagnosticsLayout = new QVBoxLayout(diagnosticsBox);
    noDiagnostics_ = plainLabel(QStringLiteral("Not included"), diagnosticsBox);
    noDiagnostics_->setObjectName(QStringLiteral("value:Diagnostics"));
    setSecondary(noDiagnostics_);
    diagnosticsLayout->addWidget(noDiagnostics_);
    diagnosticsEditor_ = jsonTextView(QStringLiteral("Diagnostics"), 200, diagnosticsBox);
    // A vertical scroll area: long lines wrap rather than scroll sideways (and only the lines
    // shown are laid out).
    diagnosticsEditor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    diagnosticsLayout->addWidget(diagnosticsEditor_);
    sections->addWidget(diagnosticsBox);

    auto* note =
        plainLabel(QStringLiteral("The versions of Clipmoor and of the system and the computer's model go "
                                  "with every report. Whether your agent may send feedback by itself "
                                  "is set in the Privacy tab of Settings."),
                   detail);
    note->setWordWrap(true);
    setCaptionFont(note);
    setSecondary(note);
    sections->addWidget(note);
    sections->addStretch(1);
    return detail;
}

void SentFeedbackView::renderDetail(bool reloaded) {
    const SentFeedback* entry = model_.selected();
    const std::optional<std::string> shown = entry ? std::optional<std::string>(entry->id) : std::nullopt;
    if (shown == shownDetail_ && !reloaded && detailDrawn_)
        return;
    detailDrawn_ = true;
    shownDetail_ = shown;
    // One form for every report: a new selection changes its texts instead of building it again.
    detail_->setVisible(entry != nullptr);
    // The scroll area measures its widget even while it is hidden: with no report shown there is
    // nothing to scroll.
    const Qt::ScrollBarPolicy bars = entry ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    scroll_->setVerticalScrollBarPolicy(bars);
    scroll_->setHorizontalScrollBarPolicy(bars);
    if (!entry) {
        diagnostics_ = nullptr;
        diagnosticsEditor_->clear();
        return;
    }
    auto setValue = [this](const QString& row, const QString& value) {
        detail_->findChild<QLabel*>(QStringLiteral("value:") + row)->setText(value);
    };
    setValue(QStringLiteral("Reference"), qt(entry->reference.value_or("\u2014")));
    setValue(QStringLiteral("Status"), qt(feedbacktext::statusText(*entry)));
    // Formatted once per read of the log: a formatter is made for each date.
    const auto date = dateTexts_.find(entry->id);
    setValue(QStringLiteral("Sent"), date != dateTexts_.end() ? date->second : dateText(*entry));
    setValue(QStringLiteral("From"), qt(feedbacktext::senderText(*entry)));
    setValue(QStringLiteral("Kind"), qt(std::string(label(entry->kind))));
    setValue(QStringLiteral("Reply to"), qt(entry->email.value_or("")));
    facts_->setRowVisible(facts_->rowCount() - 1, entry->email.has_value());
    message_->setText(qt(entry->message));

    // Reports often list the same files (most list none): their rows stay.
    if (!shownFiles_ || *shownFiles_ != entry->files) {
        while (files_->rowCount() > 1)
            files_->removeRow(1);
        files_->setRowVisible(0, entry->files.empty());
        auto* filesBox = files_->parentWidget();
        // A row of its own rather than the form's two columns: a label in the first column never
        // wraps, and a long name would widen the pane.
        for (const SentFeedback::File& file : entry->files) {
            auto* row = new QHBoxLayout();
            auto* name = wrappingLabel(qt(file.name), filesBox);
            auto* size = plainLabel(qt(AttachmentPolicy::formatBytes(file.size)), filesBox);
            // The size follows the name: the name takes the room it needs on one line, and wraps
            // when the pane has less.
            name->setMaximumWidth(name->fontMetrics().horizontalAdvance(name->text()) + 1);
            row->addWidget(name, 1);
            row->addWidget(size, 0, Qt::AlignTop);
            row->addStretch(0);
            files_->addRow(row);
            // A layout shows what it is given in a shown box only with the next events; until then
            // the rows would take no room.
            name->show();
            size->show();
        }
        shownFiles_ = entry->files;
    }

    noDiagnostics_->setVisible(!entry->diagnostics);
    diagnosticsEditor_->setVisible(entry->diagnostics.has_value());
    diagnostics_ = entry->diagnostics ? diagnosticsEditor_ : nullptr;
    if (const std::string* text = model_.selectedDiagnosticsText())
        diagnosticsEditor_->setPlainText(qt(*text));
    else
        diagnosticsEditor_->clear();
    layOutDetail();
}

void SentFeedbackView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made before it had its size, the pane took the scroll bars a narrow strip needs.
    layOutDetail();
}

void SentFeedbackView::layOutDetail() {
    // A changed size reaches the widget above one posted event at a time: the boxes, then the form,
    // then the scroll area. Until the last arrives the form keeps the heights of the report shown
    // before (a hidden editor's 200 pixels, the last scroll range). Lay them out now, inside out.
    for (QLayout* box : {static_cast<QLayout*>(facts_), message_->parentWidget()->layout(),
                         static_cast<QLayout*>(files_), noDiagnostics_->parentWidget()->layout()})
        box->activate();
    detail_->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_, &request);
    // The scroll area shows or hides its bars in a queued call after their ranges change.
    QCoreApplication::sendPostedEvents(scroll_, QEvent::MetaCall);
}

void SentFeedbackWindow::open(std::optional<std::string> selecting) {
    const bool made = window_ != nullptr;
    if (!made) {
        window_ = std::make_unique<QMainWindow>();
        window_->setWindowTitle(QStringLiteral("Sent Feedback"));
        window_->setObjectName(QStringLiteral("feedback-sent"));
        window_->setMinimumSize(620, 420);
        auto* toolbar = window_->addToolBar(QStringLiteral("Sent Feedback"));
        toolbar->setMovable(false);
        toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QAction* reloadAction = toolbar->addAction(QStringLiteral("Reload"));
        reloadAction->setObjectName(QStringLiteral("reload"));
        // In the bar's text colour, drawn again when light and dark switch.
        kit::onPaletteChange(toolbar, [toolbar, reloadAction] {
            reloadAction->setIcon(
                feedbackui::symbolIcon("arrow.clockwise", toolbar->palette().color(QPalette::ButtonText)));
        });
        QObject::connect(reloadAction, &QAction::triggered, window_.get(), [this] { reload(); });
    }
    QWidget* old = window_->takeCentralWidget();
    auto* view = new SentFeedbackView(log_, std::move(selecting));
    window_->setCentralWidget(view);
    // The main window would show its new content only with the next events.
    view->show();
    delete old;
    if (!made) {
        window_->resize(760, 560);
        if (QScreen* screen = window_->screen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    kit::bringForward(window_.get());
}

SentFeedbackView* SentFeedbackWindow::view() const {
    return window_ ? static_cast<SentFeedbackView*>(window_->centralWidget()) : nullptr;
}

void SentFeedbackWindow::reload() {
    if (SentFeedbackView* shown = view())
        shown->model().reload();
}

}  // namespace clipmoor
