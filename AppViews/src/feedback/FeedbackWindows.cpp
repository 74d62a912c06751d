/*
 * Keeps the feedback windows: one per draft, found by the draft's id, plus the window of sent
 * reports and the notice that opens it. A draft window deletes itself on close, so the map holds
 * bare pointers and depends on the window's closed callback to drop its entry and tell the center.
 * Replaced windows, and those still open at destruction, go without that callback.
 */
#include "AppViews/feedback/FeedbackWindows.h"

#include <QScreen>
#include <QVBoxLayout>

#include "AppViews/feedback/WindowCapture.h"
#include "AppViews/kit/BringForward.h"

namespace clipmoor {

SendFeedbackWindow::SendFeedbackWindow(std::shared_ptr<FeedbackDraft> draft, FeedbackViewServices services,
                                       std::function<void()> closed)
    : draft_(std::move(draft)), closed_(std::move(closed)) {
    setWindowTitle(QStringLiteral("Send Feedback"));
    setObjectName(QString::fromStdString("feedback-" + draft_->id()));
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own beside the app's others, not a dialog that blocks them.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view closes the window through close(), so its way out also passes closeEvent and tells
    // the owner.
    view_ = new FeedbackView(
        draft_, std::move(services), [this] { close(); }, this);
    layout->addWidget(view_);
    setMinimumSize(520, 560);
    resize(640, 800);
    // The screen shown decides which button Return presses.
    defaultButton_ = view_->model().observe([this] {
        if (QPushButton* button = view_->defaultButton(); button && !button->isDefault())
            button->setDefault(true);
    });
}

// Escape arrives here. Ignored during an upload, it can't withdraw a report by a stray key press;
// otherwise close() leads on to closeEvent.
void SendFeedbackWindow::reject() {
    if (view_->model().state().sending)
        return;
    close();
}

void SendFeedbackWindow::closeEvent(QCloseEvent* event) {
    // Not QDialog's, which would reject (and so refuse while sending): closing by the title bar
    // during an upload withdraws it.
    event->accept();
    tellClosed();
}

// Emptying closed_ before the call makes the callback run at most once, even if a second close
// event comes.
void SendFeedbackWindow::tellClosed() {
    if (auto closed = std::exchange(closed_, nullptr))
        closed();
}

// sent_ is built from services_, so services_ has to be declared before it.
FeedbackWindows::FeedbackWindows(Services services)
    : services_(std::move(services)), sent_(services_.center.sentLog()) {
    notice_ = std::make_unique<FeedbackNotice>(
        services_.notice, [this](std::optional<std::string> id) { openSent(std::move(id)); });
}

FeedbackWindows::~FeedbackWindows() {
    // Deleting a window sends it no close event, so no callback erases from the map during this
    // loop.
    for (auto& [id, window] : windows_)
        delete window;
}

void FeedbackWindows::openNewDraft() {
    for (const auto& [id, window] : windows_) {
        const FeedbackDraft& draft = *window->draft();
        using Kind = DraftPhase::Kind;
        const Kind kind = draft.phase.kind;
        // Only the user's own unfinished draft is reused. One from an agent, or one in another
        // phase, doesn't stop a new draft.
        if (!draft.fromAgent && (kind == Kind::editing || kind == Kind::sending || kind == Kind::failed)) {
            kit::bringForward(window);
            return;
        }
    }
    services_.center.open(services_.center.newDraft());
}

void FeedbackWindows::present(const std::shared_ptr<FeedbackDraft>& draft) {
    services_.center.startDiagnostics(draft);
    if (auto old = windows_.find(draft->id()); old != windows_.end()) {
        // A draft shown again gets a new window; the old one leaves without withdrawing it.
        SendFeedbackWindow* previous = old->second;
        windows_.erase(old);
        previous->hide();
        previous->deleteLater();
    }
    const std::string id = draft->id();
    // The callback is made before the window's address exists, so it reads the address from this
    // shared slot, filled right after construction.
    auto self = std::make_shared<SendFeedbackWindow*>(nullptr);
    auto* made = new SendFeedbackWindow(
        draft,
        FeedbackViewServices{services_.center, services_.scheduler, services_.libraryRoot,
                             services_.openPublicIssue},
        [this, id, self] {
            // The id may by now belong to a newer window; only the window still in the map removes
            // the entry.
            if (auto found = windows_.find(id); found != windows_.end() && found->second == *self)
                windows_.erase(found);
            services_.center.windowClosed(id);
        });
    *self = made;
    windows_[id] = made;
    // On a free area of 1920 by 1080, a 640 by 800 window lands at 640, 140.
    if (QScreen* screen = made->screen())
        made->move(screen->availableGeometry().center() - made->rect().center());
    kit::bringForward(made);
}

void FeedbackWindows::openSent(std::optional<std::string> selecting) {
    sent_.open(std::move(selecting));
}

void FeedbackWindows::postNotice(const feedback::SentFeedback& entry) {
    notice_->post(entry);
}

// Feedback windows are left out, so the picture shows the app and not the report being written.
std::filesystem::path FeedbackWindows::captureWindow(const std::filesystem::path& folder) const {
    return clipmoor::captureWindow(folder,
                                   [this](const QWidget* widget) { return isFeedbackWindow(widget); });
}

bool FeedbackWindows::isFeedbackWindow(const QWidget* widget) const {
    if (sent_.window() && widget == sent_.window())
        return true;
    for (const auto& [id, window] : windows_)
        if (widget == window)
            return true;
    return false;
}

SendFeedbackWindow* FeedbackWindows::window(const std::string& draftId) const {
    auto found = windows_.find(draftId);
    return found == windows_.end() ? nullptr : found->second;
}

}  // namespace clipmoor
