/*
 * Shows the feedback form and keeps it in step with a shared draft. Control runs in a circle: a
 * widget's signal writes to the draft or asks the center to act, the model notifies its observers,
 * and render() copies the state back into the widgets. Editable fields are written only where they
 * differ from the draft, which ends the circle and leaves the text cursor alone. The preview has
 * an observer of its own and is patched in place rather than filled again, since its text can be
 * very long.
 */
#include "AppViews/feedback/FeedbackView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>

#include "AppFeature/feedback/FeedbackTexts.h"
#include "AppViews/feedback/FeedbackSymbols.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/kit/SegmentedControl.h"
#include "Feedback/AttachmentPolicy.h"
#include "FeedbackLabels.h"
#include "ShownLinesLayout.h"

namespace clipmoor {

using namespace feedback;
using namespace feedbackui;

namespace {

// The symbol's name is copied into a string because the callback runs again later, when the
// characters behind the view may be gone.
QPushButton* symbolButton(const QString& title, std::string_view symbol, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    // In the button's text colour, drawn again when light and dark switch.
    kit::onPaletteChange(button, [button, symbol = std::string(symbol)] {
        button->setIcon(feedbackui::symbolIcon(symbol, button->palette().color(QPalette::ButtonText)));
    });
    // In a dialog, push buttons are autoDefault unless told otherwise and take the Return key when
    // focused; switched off, Return stays with the default button.
    button->setAutoDefault(false);
    scaleFont(button, 0.9);
    return button;
}

// The empty attachment list: a dashed frame that says what may be dropped, drawn in the accent
// colour while files are dragged over the form.
class DropZone : public QWidget {
  public:
    explicit DropZone(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(54);
        setAccessibleName(QStringLiteral("Drop a screen recording, screenshot, log or take here"));
        auto* row = new QHBoxLayout(this);
        row->setSpacing(10);
        row->setContentsMargins(14, 8, 14, 8);
        auto* symbol = new QLabel(this);
        kit::showSymbol(symbol, "arrow.down.doc", kit::secondaryText, 22);
        row->addWidget(symbol);
        // The visible text is the accessible name set above, so that one has to be set first and
        // the two cannot drift apart.
        auto* text = plainLabel(accessibleName(), this);
        setSecondary(text);
        row->addWidget(text, 1);
    }
    // Only paintEvent() reads the flag, so the change shows once update() has asked for a repaint.
    void setTargeted(bool targeted) {
        targeted_ = targeted;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Colours are read from the palette at each paint, so a switch between light and dark
        // needs no extra handling. The idle frame uses half the alpha of secondary text: 0.6
        // becomes 0.3.
        QColor stroke = palette().color(QPalette::Highlight);
        if (!targeted_) {
            stroke = kit::secondaryText(palette());
            stroke.setAlphaF(stroke.alphaF() * 0.5f);
        }
        QPen pen(stroke, 1);
        // Dash lengths count in pen widths; at width 1 that is 4 pixels drawn and 3 left out.
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        // Moved in by half a pixel, the one-pixel line lies on whole pixels and is not cut at the
        // widget's edge: a width of 300 is drawn from 0.5 to 299.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

  private:
    bool targeted_ = false;
};

// In UTF-8 the bytes after a character's first have the top bits 10. For "é", C3 A9, the mask
// gives C0 for the first byte and 80 for the second, so only the second counts as a continuation.
bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The UTF-16 units of UTF-8 text (the editor's positions), without converting it.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        // Each byte that starts a character adds one unit. A first byte from F0 up starts a
        // four-byte character, which UTF-16 writes as a surrogate pair, so the next line adds a
        // second. "aé😀" has 1 + 2 + 4 bytes and gives 1 + 1 + 2 = 4 units. The text has to be
        // valid UTF-8.
        units += (value & 0xC0) != 0x80;
        units += value >= 0xF0;
    }
    return units;
}

// The document holds `old` from the UTF-16 position `at`: replaces the part that differs from
// `next`, whose ends fall between characters.
void replaceChangedMiddle(QTextDocument& document, int at, std::string_view old, std::string_view next) {
    if (old == next)
        return;
    // Comparing stops at the shorter text's end, so neither is read past its last byte.
    const std::size_t shorter = std::min(old.size(), next.size());
    std::size_t prefix = static_cast<std::size_t>(
        std::mismatch(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(shorter), next.begin()).first -
        old.begin());
    // The common start may end inside a character: "é" (C3 A9) and "è" (C3 A8) share their first
    // byte, so the prefix is 1 and is taken back to 0. Cutting there would hand half a character
    // to the conversion below.
    while (prefix > 0 && ((prefix < next.size() && isContinuationByte(next[prefix])) ||
                          (prefix < old.size() && isContinuationByte(old[prefix]))))
        --prefix;
    std::size_t suffix = 0;
    // The limit keeps the common end from overlapping the common start. For "aa" becoming "aaa"
    // the prefix is 2 and the limit 0, so one "a" is added; without it the suffix would also reach
    // 2 and the length of `removed` would wrap around below zero.
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == next[next.size() - 1 - suffix])
        ++suffix;
    // The same care at the other end: "é" (C3 A9) and "ĩ" (C4 A9) share their last byte, which is
    // no character by itself, so the suffix drops from 1 to 0. Looking at `next` is enough, since
    // both texts hold the same bytes there.
    while (suffix > 0 && isContinuationByte(next[next.size() - suffix]))
        --suffix;
    // "cat" becoming "cart" has the prefix "ca" and the suffix "t": nothing is removed and "r" is
    // added two units after `at`.
    const std::string_view removed = old.substr(prefix, old.size() - prefix - suffix);
    const std::string_view added = next.substr(prefix, next.size() - prefix - suffix);
    const int start = at + static_cast<int>(utf16Length(old.substr(0, prefix)));
    QTextCursor cursor(&document);
    // Inside an edit block the cursor does not work out its place on screen after the insertion,
    // which would lay out the edited line even where the view leaves it for later.
    cursor.beginEditBlock();
    // The first call sets the anchor and the second selects the removed text, which insertText()
    // then replaces. With nothing removed the selection is empty and the text is simply inserted.
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(utf16Length(removed)), QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromUtf8(added.data(), static_cast<qsizetype>(added.size())));
    cursor.endEditBlock();
}

}  // namespace

// The model is built from the members, not the parameters, which have been moved from by then;
// draft_ and services_ therefore have to be declared before model_. `close` must hold a function,
// since Cancel calls it without a check.
FeedbackView::FeedbackView(std::shared_ptr<FeedbackDraft> draft, FeedbackViewServices services,
                           std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      draft_(std::move(draft)),
      services_(std::move(services)),
      close_(std::move(close)),
      model_(draft_, services_.center, services_.scheduler) {
    setAcceptDrops(true);
    screens_ = new QStackedLayout(this);
    formPage_ = new QWidget(this);
    auto* page = new QVBoxLayout(formPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* scroll = new QScrollArea(formPage_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    auto* sections = new QVBoxLayout(form_);
    sections->setContentsMargins(20, 16, 20, 12);
    sections->setSpacing(14);
    sections->addWidget(makeHeading());
    sections->addWidget(makeMessageSection());
    sections->addWidget(makeAttachmentsSection());
    sections->addWidget(makePreviewSection());
    sections->addStretch(1);
    scroll->setWidget(form_);
    page->addWidget(scroll, 1);
    page->addWidget(new kit::Separator(Qt::Horizontal, formPage_));
    page->addWidget(makeButtonBar());
    screens_->addWidget(formPage_);
    // Observed only now that the sections and the button bar exist, because render() writes to
    // their widgets without checking for null. The call at the end fills the form without waiting
    // for a first change.
    subscription_ = model_.observe([this] { render(); });
    previewSubscription_ = model_.observePreview([this] { renderPreview(); });
    render();
}

// The heading is read from the state once, while the form is built; render() does not update it.
QWidget* FeedbackView::makeHeading() {
    auto* heading = new QWidget(form_);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const FeedbackFormState& state = model_.state();
    if (state.fromAgent) {
        auto* stars = new QLabel(heading);
        kit::showSymbol(stars, "sparkles", kit::roleColor(QPalette::Highlight), 20);
        row->addWidget(stars, 0, Qt::AlignTop);
    }
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    auto* title = plainLabel(qt(state.headingTitle), heading);
    scaleFont(title, state.fromAgent ? 0.95 : 1.05, QFont::DemiBold);
    auto* detail = plainLabel(qt(state.headingDetail), heading);
    detail->setWordWrap(true);
    scaleFont(detail, 0.95);
    setSecondary(detail);
    lines->addWidget(title);
    lines->addWidget(detail);
    row->addLayout(lines, 1);
    return heading;
}

QWidget* FeedbackView::makeMessageSection() {
    auto* section = new QGroupBox(form_);
    auto* rows = new QVBoxLayout(section);
    rows->setSpacing(8);
    auto* kindRow = new kit::SegmentedControl(section);
    kindRow->setAccessibleName(QStringLiteral("Kind"));
    // kinds_ gets its buttons in the order of allFeedbackKinds, and render() matches the two by
    // index, so both have to keep the same order.
    for (FeedbackKind kind : allFeedbackKinds) {
        QPushButton* button = kindRow->addSegment(qt(label(kind)));
        kinds_.push_back(button);
        // toggled also fires for a button that is switched off; only the one switched on may write
        // its kind.
        connect(button, &QPushButton::toggled, this, [this, kind](bool on) {
            if (on)
                draft_->set(&FeedbackDraft::kind, kind);
        });
    }
    rows->addWidget(kindRow, 0, Qt::AlignLeft);

    message_ = new QPlainTextEdit(section);
    message_->setAccessibleName(QStringLiteral("Message"));
    message_->setMinimumHeight(130);
    message_->setTabChangesFocus(true);
    // Filled before the signal is connected, so that showing the draft's message does not write it
    // straight back.
    message_->setPlainText(qt(draft_->message));
    connect(message_, &QPlainTextEdit::textChanged, this,
            [this] { draft_->set(&FeedbackDraft::message, message_->toPlainText().toStdString()); });
    rows->addWidget(message_);

    auto* emailLabel = plainLabel(QStringLiteral("Reply email (optional)"), section);
    email_ = new QLineEdit(qt(draft_->email), section);
    email_->setAccessibleName(QStringLiteral("Reply email (optional)"));
    email_->setPlaceholderText(QStringLiteral("you@example.com"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailLabel->setBuddy(email_);
    // textEdited fires for the user's typing only, so the setText() in render() does not come back
    // here. QPlainTextEdit has no such signal, which is why the message uses textChanged.
    connect(email_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_->set(&FeedbackDraft::email, text.toStdString()); });
    auto* emailRow = new QHBoxLayout();
    emailRow->addWidget(emailLabel);
    emailRow->addWidget(email_, 1);
    rows->addLayout(emailRow);
    return section;
}

QWidget* FeedbackView::makeAttachmentsSection() {
    auto* section = new QGroupBox(form_);
    auto* rows = new QVBoxLayout(section);
    rows->setSpacing(8);
    auto* header = new QHBoxLayout();
    auto* title = plainLabel(QStringLiteral("Attachments"), section);
    scaleFont(title, 1.0, QFont::DemiBold);
    header->addWidget(title);
    header->addStretch(1);
    attachmentsTotal_ = plainLabel(QString(), section);
    attachmentsTotal_->setAccessibleName(QStringLiteral("Total size"));
    setSecondary(attachmentsTotal_);
    attachmentsTotal_->setFont(byteCountFont(font()));
    header->addWidget(attachmentsTotal_);
    rows->addLayout(header);

    // Stays empty here: renderAttachments() fills it and shows the drop zone below only while
    // there are no attachments.
    attachmentList_ = new QVBoxLayout();
    attachmentList_->setSpacing(2);
    rows->addLayout(attachmentList_);
    dropZone_ = new DropZone(section);
    rows->addWidget(dropZone_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    addFiles_ = symbolButton(QStringLiteral("Add Files\u2026"), "paperclip", section);
    attachTake_ = symbolButton(QStringLiteral("Attach a Take\u2026"), "film", section);
    screenshot_ = symbolButton(QStringLiteral("Screenshot of Clipmoor"), "macwindow", section);
    crashReports_ = symbolButton(QStringLiteral("Crash Reports"), "exclamationmark.triangle", section);
    for (QPushButton* button : {addFiles_, attachTake_, screenshot_, crashReports_})
        buttons->addWidget(button);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    connect(addFiles_, &QPushButton::clicked, this, [this] { openFileDialog(); });
    connect(attachTake_, &QPushButton::clicked, this, [this] { openTakePicker(); });
    // The center changes the draft itself; nothing is added to the list here, as its rows are made
    // from the draft in renderAttachments().
    connect(screenshot_, &QPushButton::clicked, this, [this] { services_.center.attachScreenshot(*draft_); });
    connect(crashReports_, &QPushButton::clicked, this,
            [this] { services_.center.attachCrashReports(*draft_); });

    // Empty until the draft carries a notice; render() sets the text and hides the label when
    // there is none.
    notice_ = plainLabel(QString(), section);
    notice_->setWordWrap(true);
    notice_->setAccessibleName(QStringLiteral("Attachment problems"));
    scaleFont(notice_, 0.85);
    kit::tint(notice_, QPalette::WindowText, kit::warningText);
    rows->addWidget(notice_);
    auto* footer =
        plainLabel(QStringLiteral("Videos up to 500 MB, images, logs, JSON, YAML, PDF or ZIP; 1 GB per "
                                  "report. Recordings are sent only when you attach them here."),
                   section);
    footer->setWordWrap(true);
    scaleFont(footer, 0.85);
    setSecondary(footer);
    rows->addWidget(footer);
    return section;
}

QWidget* FeedbackView::makePreviewSection() {
    auto* section = new QGroupBox(form_);
    auto* rows = new QVBoxLayout(section);
    rows->setSpacing(6);
    previewToggle_ = new QToolButton(section);
    previewToggle_->setText(QStringLiteral("What will be sent"));
    previewToggle_->setCheckable(true);
    previewToggle_->setAutoRaise(true);
    previewToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    previewToggle_->setArrowType(Qt::RightArrow);
    rows->addWidget(previewToggle_);
    previewBody_ = new QWidget(section);
    auto* body = new QVBoxLayout(previewBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    diagnostics_ = new QCheckBox(QStringLiteral("Include diagnostics (recommended)"), previewBody_);
    // Set before connecting, like the message, so the starting value is not written back to the
    // draft.
    diagnostics_->setChecked(draft_->includeDiagnostics);
    connect(diagnostics_, &QCheckBox::toggled, this,
            [this](bool on) { draft_->set(&FeedbackDraft::includeDiagnostics, on); });
    body->addWidget(diagnostics_);
    auto* caption = plainLabel(
        QStringLiteral("Diagnostics hold this computer's setup check, recent tool calls and errors, and "
                       "Clipmoor's crash summaries. Your name, home folder, email addresses and tokens are "
                       "removed."),
        previewBody_);
    caption->setWordWrap(true);
    scaleFont(caption, 0.85);
    setSecondary(caption);
    body->addWidget(caption);
    preview_ = jsonTextView(QStringLiteral("What will be sent"), 220, previewBody_);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    ShownLinesLayout::install(*preview_);
    body->addWidget(preview_);
    previewBody_->setVisible(false);
    rows->addWidget(previewBody_);
    // The model has to know that the preview is open before renderPreview() runs, since that
    // returns at once while it is folded. Closing leaves the text in the editor, so opening it
    // again replaces only what changed meanwhile.
    connect(previewToggle_, &QToolButton::toggled, this, [this](bool open) {
        previewToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        previewBody_->setVisible(open);
        model_.setPreviewExpanded(open);
        renderPreview();
    });
    return section;
}

QWidget* FeedbackView::makeButtonBar() {
    // One bar at a time in a stack as tall as the taller of the two, so that sending, stopping or a
    // failure never changes the bar's height and moves the divider above it.
    bars_ = new QStackedWidget(formPage_);
    editingBar_ = new QWidget(bars_);
    auto* row = new QHBoxLayout(editingBar_);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(10);
    auto* issue = new QPushButton(QStringLiteral("Open a public GitHub issue instead"), editingBar_);
    issue->setFlat(true);
    issue->setAutoDefault(false);
    issue->setCursor(Qt::PointingHandCursor);
    scaleFont(issue, 0.85);
    kit::tint(issue, QPalette::ButtonText, kit::roleColor(QPalette::Link));
    connect(issue, &QPushButton::clicked, this, [this] {
        // The function is optional; calling an empty std::function would throw, so without one the
        // click does nothing.
        if (services_.openPublicIssue)
            services_.openPublicIssue();
    });
    row->addWidget(issue);
    row->addStretch(1);
    hint_ = plainLabel(QString(), editingBar_);
    hint_->setWordWrap(true);
    hint_->setAccessibleName(QStringLiteral("Hint"));
    // A failure reads red; any other hint faded, worked out again when light and dark switch.
    kit::tint(hint_, QPalette::WindowText, [this](const QPalette& colours) { return hintColour(colours); });
    scaleFont(hint_, 0.85);
    // Its two lines are kept while it is empty too: a hint that appears (a failure, a problem with
    // the report) must not make the bar taller and move the divider above it.
    hint_->setFixedHeight(hint_->fontMetrics().lineSpacing() * 2 + 2);
    hint_->setMinimumWidth(220);
    hint_->setMaximumWidth(300);
    hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(hint_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), editingBar_);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { close_(); });
    row->addWidget(cancel_);
    send_ = new QPushButton(QStringLiteral("Send"), editingBar_);
    send_->setDefault(true);
    kit::setProminent(send_, true);
    connect(send_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's enabled state dates from the last
        // render(). send() takes the shared pointer where the center's other calls take a
        // reference, so the draft can be held beyond the life of this view.
        if (model_.state().sendEnabled)
            services_.center.send(draft_);
    });
    row->addWidget(send_);
    bars_->addWidget(editingBar_);

    sendingBar_ = new QWidget(bars_);
    auto* sending = new QHBoxLayout(sendingBar_);
    sending->setContentsMargins(20, 12, 20, 12);
    sending->setSpacing(10);
    progress_ = new QProgressBar(sendingBar_);
    // A thousand steps, matching the factor in render(), so the bar moves in tenths of a percent.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(220);
    progress_->setAccessibleName(QStringLiteral("Upload progress"));
    sending->addWidget(progress_, 1);
    progressText_ = plainLabel(QString(), sendingBar_);
    progressText_->setFont(byteCountFont(font()));
    setSecondary(progressText_);
    sending->addWidget(progressText_);
    sending->addStretch(1);
    stop_ = new QPushButton(QStringLiteral("Stop"), sendingBar_);
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, [this] { services_.center.stopSending(*draft_); });
    sending->addWidget(stop_);
    bars_->addWidget(sendingBar_);
    return bars_;
}

// Send, until a result page has been made; from then on that page's button.
QPushButton* FeedbackView::defaultButton() const {
    return done_ ? done_->doneButton() : send_;
}

// Reads the rows from the layout in the order shown. Rows already taken out by renderAttachments()
// do not appear even if they are not deleted yet, and an item without a widget fails the cast and
// is skipped.
std::vector<AttachmentRow*> FeedbackView::attachmentRows() const {
    std::vector<AttachmentRow*> rows;
    for (int i = 0; i < attachmentList_->count(); ++i)
        if (auto* row = dynamic_cast<AttachmentRow*>(attachmentList_->itemAt(i)->widget()))
            rows.push_back(row);
    return rows;
}

// Used by both render() and the hint's palette callback, so the two agree. The result depends on
// hintFailed_, which must be set before asking.
QColor FeedbackView::hintColour(const QPalette& colours) const {
    return hintFailed_ ? QColor(Qt::red) : kit::secondaryText(colours);
}

void FeedbackView::render() {
    const FeedbackFormState& state = model_.state();
    if (state.screen != FeedbackFormState::Screen::form) {
        // A result page is made once per change of screen. Further notifications for the same
        // screen leave it as it is, along with its keyboard focus.
        if (shownScreen_ != state.screen) {
            // An earlier result page leaves the stack at once but is deleted from the event loop,
            // as one of its own signals may still be running.
            if (done_) {
                screens_->removeWidget(done_);
                done_->deleteLater();
            }
            const QColor tone =
                state.screen == FeedbackFormState::Screen::sent ? kit::brand(palette()) : kit::warning();
            // Any screen other than the form has to come with `done` set, as it is dereferenced
            // unchecked.
            done_ = new FeedbackDone(*state.done, tone, close_, services_.scheduler, this);
            screens_->addWidget(done_);
            screens_->setCurrentWidget(done_);
            done_->doneButton()->setFocus();
        }
        shownScreen_ = state.screen;
        return;
    }
    shownScreen_ = state.screen;
    const FeedbackDraft& draft = *draft_;
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        if (allFeedbackKinds[i] == draft.kind && !kinds_[i]->isChecked())
            kinds_[i]->setChecked(true);
    // While the user types, the draft already equals the editor's text and nothing is written.
    // Without the comparison each key would reset the text, sending the cursor to the start and
    // clearing the undo history.
    if (message_->toPlainText().toStdString() != draft.message)
        message_->setPlainText(qt(draft.message));
    message_->setPlaceholderText(qt(state.placeholder));
    // setText() would move the cursor to the end, so an unchanged address is left alone as well.
    if (email_->text().toStdString() != draft.email)
        email_->setText(qt(draft.email));
    if (diagnostics_->isChecked() != draft.includeDiagnostics)
        diagnostics_->setChecked(draft.includeDiagnostics);
    attachmentsTotal_->setText(qt(state.attachmentsTotal));
    renderAttachments();
    notice_->setText(draft.notice ? qt(*draft.notice) : QString());
    notice_->setVisible(draft.notice.has_value());

    // Disables the sections only. The button bar lies beside form_ on the page, not inside it, so
    // Stop can still be pressed.
    form_->setEnabled(state.formEnabled);
    bars_->setCurrentWidget(state.sending ? sendingBar_ : editingBar_);
    send_->setEnabled(state.sendEnabled);
    if (state.hint) {
        hint_->setText(qt(state.hint->text));
        // Has to come before the colour is set on the next line, which reads it through
        // hintColour().
        hintFailed_ = state.hint->tone == FeedbackFormState::Tone::failure;
        setTextColor(hint_, hintColour(kit::inheritedPalette(*hint_)));
    } else {
        // hintFailed_ keeps its value here; it has no visible effect until the next hint sets it
        // again.
        hint_->clear();
    }
    // The fraction is held between 0 and 1 before scaling, so a value outside cannot leave the
    // bar's range: 0.4375 gives 437, 1.2 gives 1000.
    progress_->setValue(static_cast<int>(std::clamp(state.fraction, 0.0, 1.0) * 1000));
    progressText_->setText(qt(state.progressText));
}

void FeedbackView::renderAttachments() {
    const std::vector<FeedbackAttachment>& attachments = draft_->attachments;
    // Most changes, such as typing, leave the attachments alone, and rebuilding would take the
    // focus from a row's button. attachmentsShown_ lets the first call through: an empty list
    // equals the empty starting value, yet the drop zone still has to be set.
    if (attachmentsShown_ && attachments == shownAttachments_)
        return;
    attachmentsShown_ = true;
    shownAttachments_ = attachments;
    // takeAt() hands over the layout item, so it is deleted here. The widget goes through
    // deleteLater(), because this can run inside the click of the very row being removed.
    while (QLayoutItem* item = attachmentList_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const FeedbackAttachment& attachment : attachments) {
        // The URL is copied into the callback: a reference into the draft's list would not survive
        // the list changing.
        auto* row = new AttachmentRow(
            attachment, [this, url = attachment.url] { services_.center.removeAttachment(url, *draft_); },
            attachmentList_->parentWidget());
        attachmentList_->addWidget(row);
    }
    dropZone_->setVisible(attachments.empty());
}

// Brings the editor in line with the model's three pieces: the text before the diagnostics, the
// diagnostics, known by a version only, and the text after them. shownPreview_ records what the
// document holds now.
void FeedbackView::renderPreview() {
    // A folded preview costs nothing; the toggle calls this again when it opens.
    if (!model_.previewExpanded())
        return;
    const FeedbackFormModel::PreviewPieces next = model_.previewPieces();
    // The first text, or a new version of the diagnostics, fills the whole editor, since the
    // patching below leaves the middle untouched.
    if (!shownPreview_ || shownPreview_->diagnostics != next.diagnosticsVersion) {
        // With nothing to show yet, shownPreview_ stays unset, so the first real text still takes
        // this path.
        if (!shownPreview_ && next.before.empty() && !next.diagnosticsVersion && next.after.empty())
            return;
        preview_->setPlainText(QString::fromStdString(model_.previewText()));
        shownPreview_ =
            ShownPreview{std::string(next.before), next.diagnosticsVersion, std::string(next.after)};
        return;
    }
    // A key changes a few characters of a text that may be half a megabyte long, and never the
    // diagnostics in its middle: only the changed part of the text before or after them is replaced,
    // so the editor does not take and lay out the whole text again. The end goes first: the
    // positions of the text before the diagnostics stay as they were.
    const int length = preview_->document()->characterCount() - 1;
    // The document's count includes its closing paragraph separator, hence the minus one. With
    // 1000 units shown and 40 in the old end, that end starts at 960.
    replaceChangedMiddle(*preview_->document(), length - static_cast<int>(utf16Length(shownPreview_->after)),
                         shownPreview_->after, next.after);
    replaceChangedMiddle(*preview_->document(), 0, shownPreview_->before, next.before);
    // The record has to match the document exactly, because the next patch works out its positions
    // from these strings.
    shownPreview_->before = next.before;
    shownPreview_->after = next.after;
}

void FeedbackView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The cursor goes to the message only when there is nothing in it; a draft that already has
    // text leaves the focus as Qt set it.
    if (draft_->message.empty() && model_.state().screen == FeedbackFormState::Screen::form)
        message_->setFocus();
}

// The cast relies on makeAttachmentsSection() putting a DropZone into dropZone_.
void FeedbackView::setDropTargeted(bool targeted) {
    dropTargeted_ = targeted;
    static_cast<DropZone*>(dropZone_)->setTargeted(targeted);
}

// A drag that is not accepted here leads to no drop, so a form that is disabled or hidden behind a
// result page takes no files. Whether the URLs are local is sorted out in dropEvent().
void FeedbackView::dragEnterEvent(QDragEnterEvent* event) {
    if (!model_.state().formEnabled || model_.state().screen != FeedbackFormState::Screen::form ||
        !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void FeedbackView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void FeedbackView::dropEvent(QDropEvent* event) {
    // No leave event follows a drop, so the highlight is taken off here.
    setDropTargeted(false);
    std::vector<std::filesystem::path> files;
    // Only local files go on. Of a file and a web link dropped together the file is added; a web
    // link alone leaves the list empty and dropFiles() does nothing.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    if (event->mimeData()->urls().isEmpty())
        return;
    event->acceptProposedAction();
    dropFiles(files);
}

void FeedbackView::dropFiles(const std::vector<std::filesystem::path>& files) {
    if (!files.empty())
        services_.center.addFiles(files, *draft_);
}

void FeedbackView::openFileDialog() {
    // One dialog at a time: a second click brings the open one forward. As the dialog deletes
    // itself on closing, fileDialog_ has to be a pointer that turns null with it.
    if (fileDialog_) {
        fileDialog_->raise();
        return;
    }
    // Qt's own dialog: the same on every desktop, and one the tests can drive.
    fileDialog_ = new QFileDialog(this, QStringLiteral("Add Files"));
    fileDialog_->setAttribute(Qt::WA_DeleteOnClose);
    fileDialog_->setOption(QFileDialog::DontUseNativeDialog);
    fileDialog_->setFileMode(QFileDialog::ExistingFiles);
    connect(fileDialog_, &QFileDialog::filesSelected, this, [this](const QStringList& chosen) {
        std::vector<std::filesystem::path> files;
        for (const QString& file : chosen)
            files.emplace_back(file.toStdString());
        if (!files.empty())
            services_.center.addFiles(files, *draft_);
    });
    // open() returns at once and blocks only this window; the chosen files arrive through
    // filesSelected, which cancelling does not send.
    fileDialog_->open();
}

// Builds a new popup for each click, so the list reflects the library as it is now.
void FeedbackView::openTakePicker() {
    if (picker_)
        picker_->deleteLater();
    std::vector<TakeLog> takes;
    try {
        takes = FeedbackCenter::recentTakes(12, ProjectLibrary(services_.libraryRoot));
    } catch (const std::exception&) {
        // An unreadable library lists no takes.
    }
    picker_ = new TakePicker(
        takes, [this](const std::string& id) { pickTake(id); }, this);
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    // A popup is placed in screen coordinates: its top left corner goes to the button's bottom
    // left corner.
    picker_->move(attachTake_->mapToGlobal(QPoint(0, attachTake_->height())));
    picker_->show();
}

// Gathers the parts of the chosen take and adds them to the draft in one call. An exception or an
// empty result leaves the draft's attachments as they were.
void FeedbackView::pickTake(const std::string& takeId) {
    const std::set<TakePart> all{TakePart::raw, TakePart::rendered, TakePart::flow, TakePart::render,
                                 TakePart::events};
    std::optional<std::vector<FeedbackAttachment>> attachments;
    try {
        attachments =
            FeedbackCenter::takeAttachments(takeId, all, ProjectLibrary(services_.libraryRoot),
                                            draft_->scratch(), services_.center.dependencies().home);
    } catch (const std::exception&) {
        return;
    }
    if (attachments)
        services_.center.addAttachments(*attachments, *draft_);
}

}  // namespace clipmoor
