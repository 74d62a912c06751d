#include "AppViews/feedback/SentFeedbackWindow.h"

#include <QFontDatabase>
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
#include "AppViews/kit/KitColors.h"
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
QWidget* rowWidget(const SentFeedback& entry, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(8, 5, 8, 5);
    lines->setSpacing(2);
    auto* headline = plainLabel(qt(entry.headline()), row);
    headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* caption = plainLabel(qt(feedbacktext::rowCaption(entry, dateText(entry).toStdString())), row);
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setCaptionFont(caption);
    setSecondary(caption);
    lines->addWidget(headline);
    lines->addWidget(caption);
    return row;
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
    symbol->setPixmap(
        feedbackui::symbolPixmap("paperplane", kit::secondaryText(palette()), 36, devicePixelRatioF()));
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

    detailPane_ = new QScrollArea(split);
    auto* scroll = static_cast<QScrollArea*>(detailPane_);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(360);
    split->addWidget(detailPane_);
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
        for (const SentFeedback& entry : model_.entries()) {
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, qt(entry.id));
            item->setData(Qt::AccessibleTextRole, qt(entry.headline()));
            QWidget* row = rowWidget(entry, list_);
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
    return detail_ ? detail_->findChild<QLabel*>(QStringLiteral("value:") + row) : nullptr;
}

void SentFeedbackView::renderDetail(bool reloaded) {
    const SentFeedback* entry = model_.selected();
    const std::optional<std::string> shown = entry ? std::optional<std::string>(entry->id) : std::nullopt;
    if (detail_ && shown == shownDetail_ && !reloaded)
        return;
    shownDetail_ = shown;
    auto* scroll = static_cast<QScrollArea*>(detailPane_);
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    // The diagnostics' editor outlives the form it sits in: a new report only changes its text.
    if (diagnosticsEditor_) {
        diagnosticsEditor_->hide();
        diagnosticsEditor_->setParent(this);
    }
    diagnostics_ = nullptr;
    detail_ = new QWidget();
    scroll->setWidget(detail_);
    if (!entry)
        return;
    auto* sections = new QVBoxLayout(detail_);
    sections->setSpacing(12);

    auto* facts = new QGroupBox(detail_);
    auto* form = new QFormLayout(facts);
    auto addRow = [&form, &facts](const QString& label, const QString& value) {
        auto* valueLabel = plainLabel(value, facts);
        valueLabel->setObjectName(QStringLiteral("value:") + label);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valueLabel->setAccessibleName(label);
        valueLabel->setWordWrap(true);
        form->addRow(plainLabel(label, facts), valueLabel);
    };
    addRow(QStringLiteral("Reference"), qt(entry->reference.value_or("\u2014")));
    addRow(QStringLiteral("Status"), qt(feedbacktext::statusText(*entry)));
    addRow(QStringLiteral("Sent"), dateText(*entry));
    addRow(QStringLiteral("From"), qt(feedbacktext::senderText(*entry)));
    addRow(QStringLiteral("Kind"), qt(std::string(label(entry->kind))));
    if (entry->email)
        addRow(QStringLiteral("Reply to"), qt(*entry->email));
    sections->addWidget(facts);

    auto* messageBox = new QGroupBox(QStringLiteral("Message"), detail_);
    auto* messageLayout = new QVBoxLayout(messageBox);
    auto* message = plainLabel(qt(entry->message), messageBox);
    message->setObjectName(QStringLiteral("value:Message"));
    message->setAccessibleName(QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLayout->addWidget(message);
    sections->addWidget(messageBox);

    auto* filesBox = new QGroupBox(QStringLiteral("Files"), detail_);
    auto* filesForm = new QFormLayout(filesBox);
    if (entry->files.empty()) {
        auto* none = plainLabel(QStringLiteral("None"), filesBox);
        none->setObjectName(QStringLiteral("value:Files"));
        setSecondary(none);
        filesForm->addRow(none);
    }
    for (const SentFeedback::File& file : entry->files)
        filesForm->addRow(plainLabel(qt(file.name), filesBox),
                          plainLabel(qt(AttachmentPolicy::formatBytes(file.size)), filesBox));
    sections->addWidget(filesBox);

    auto* diagnosticsBox = new QGroupBox(QStringLiteral("Diagnostics"), detail_);
    auto* diagnosticsLayout = new QVBoxLayout(diagnosticsBox);
    if (!entry->diagnostics) {
        auto* none = plainLabel(QStringLiteral("Not included"), diagnosticsBox);
        none->setObjectName(QStringLiteral("value:Diagnostics"));
        setSecondary(none);
        diagnosticsLayout->addWidget(none);
    } else {
        if (!diagnosticsEditor_) {
            diagnosticsEditor_ = new QPlainTextEdit(this);
            diagnosticsEditor_->setReadOnly(true);
            diagnosticsEditor_->setAccessibleName(QStringLiteral("Diagnostics"));
            diagnosticsEditor_->setFixedHeight(200);
            diagnosticsEditor_->setLineWrapMode(QPlainTextEdit::NoWrap);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(mono.pointSizeF() * 0.85);
            diagnosticsEditor_->setFont(mono);
        }
        diagnostics_ = diagnosticsEditor_;
        diagnostics_->setPlainText(qt(entry->diagnostics->jsonString(true)));
        diagnosticsLayout->addWidget(diagnostics_);
        diagnostics_->show();
    }
    sections->addWidget(diagnosticsBox);

    auto* note =
        plainLabel(QStringLiteral("The versions of Clipmoor and of the system and the computer's model go "
                                  "with every report. Whether your agent may send feedback by itself "
                                  "is set in the Privacy tab of Settings."),
                   detail_);
    note->setWordWrap(true);
    setCaptionFont(note);
    setSecondary(note);
    sections->addWidget(note);
    sections->addStretch(1);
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
        QAction* reloadAction = toolbar->addAction(
            feedbackui::symbolIcon("arrow.clockwise", window_->palette().color(QPalette::ButtonText)),
            QStringLiteral("Reload"));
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
    window_->show();
    window_->raise();
    window_->activateWindow();
}

SentFeedbackView* SentFeedbackWindow::view() const {
    return window_ ? static_cast<SentFeedbackView*>(window_->centralWidget()) : nullptr;
}

void SentFeedbackWindow::reload() {
    if (SentFeedbackView* shown = view())
        shown->model().reload();
}

}  // namespace clipmoor
