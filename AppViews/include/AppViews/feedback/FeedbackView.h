#pragma once
// The Send Feedback window's content for one draft: the form (kind, message, reply address,
// attachments, what will be sent) with its button bar, the progress while sending, and the result
// screens. It draws the form model's state and calls the feedback center; everything that outlives
// the window lives in the draft. Main thread only.
//
// Return in the message editor is a line break; elsewhere it presses Send (the window's default
// button). A drop of files is one addition, so a refused folder's line stays beside the files.

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/feedback/FeedbackCenter.h"
#include "AppFeature/feedback/FeedbackFormModel.h"
#include "AppViews/feedback/FeedbackParts.h"

namespace clipmoor {

struct FeedbackViewServices {
    FeedbackCenter& center;
    Scheduler& scheduler;
    // The library the take picker lists and takes are attached from.
    std::filesystem::path libraryRoot;
    // Opens the prefilled public issue page in the browser.
    std::function<void()> openPublicIssue;
};

class FeedbackView : public QWidget {
  public:
    FeedbackView(std::shared_ptr<FeedbackDraft> draft, FeedbackViewServices services,
                 std::function<void()> close, QWidget* parent = nullptr);

    const FeedbackFormModel& model() const { return model_; }
    FeedbackFormModel& model() { return model_; }
    // The default button of the screen shown (Send on the form, Done on a result screen).
    QPushButton* defaultButton() const;

    // The pieces, named for tests and for the window.
    QPlainTextEdit* messageEditor() const { return message_; }
    QLineEdit* emailField() const { return email_; }
    const std::vector<QPushButton*>& kindButtons() const { return kinds_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* addFilesButton() const { return addFiles_; }
    QPushButton* attachTakeButton() const { return attachTake_; }
    QPushButton* screenshotButton() const { return screenshot_; }
    QPushButton* crashReportsButton() const { return crashReports_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* progressLabel() const { return progressText_; }
    QToolButton* previewToggle() const { return previewToggle_; }
    QCheckBox* diagnosticsSwitch() const { return diagnostics_; }
    QPlainTextEdit* previewText() const { return preview_; }
    std::vector<AttachmentRow*> attachmentRows() const;
    QWidget* dropZone() const { return dropZone_; }
    QFileDialog* fileDialog() const { return fileDialog_; }
    TakePicker* takePicker() const { return picker_; }
    FeedbackDone* doneScreen() const { return done_; }
    QWidget* form() const { return form_; }

    // The files of a drop, added in one step.
    void dropFiles(const std::vector<std::filesystem::path>& files);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makeHeading();
    QWidget* makeMessageSection();
    QWidget* makeAttachmentsSection();
    QWidget* makePreviewSection();
    QWidget* makeButtonBar();
    void render();
    QColor hintColour(const QPalette& colours) const;
    void renderAttachments();
    void renderPreview();
    void setDropTargeted(bool targeted);
    void openFileDialog();
    void openTakePicker();
    void pickTake(const std::string& takeId);

    std::shared_ptr<FeedbackDraft> draft_;
    FeedbackViewServices services_;
    std::function<void()> close_;
    FeedbackFormModel model_;
    QStackedLayout* screens_ = nullptr;
    QWidget* formPage_ = nullptr;
    QWidget* form_ = nullptr;
    std::vector<QPushButton*> kinds_;
    QPlainTextEdit* message_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLabel* attachmentsTotal_ = nullptr;
    QVBoxLayout* attachmentList_ = nullptr;
    QWidget* dropZone_ = nullptr;
    QPushButton* addFiles_ = nullptr;
    QPushButton* attachTake_ = nullptr;
    QPushButton* screenshot_ = nullptr;
    QPushButton* crashReports_ = nullptr;
    QLabel* notice_ = nullptr;
    QToolButton* previewToggle_ = nullptr;
    QWidget* previewBody_ = nullptr;
    QCheckBox* diagnostics_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QStackedWidget* bars_ = nullptr;
    QWidget* editingBar_ = nullptr;
    QWidget* sendingBar_ = nullptr;
    QLabel* hint_ = nullptr;
    // A failed send's hint reads red; any other faded, in the palette of the moment.
    bool hintFailed_ = false;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* stop_ = nullptr;
    FeedbackDone* done_ = nullptr;
    QPointer<QFileDialog> fileDialog_;
    QPointer<TakePicker> picker_;
    std::vector<feedback::FeedbackAttachment> shownAttachments_;
    // The preview as last shown: what changed is found against it.
    struct ShownPreview {
        std::string before;
        std::optional<std::uint64_t> diagnostics;
        std::string after;
    };
    std::optional<ShownPreview> shownPreview_;
    bool attachmentsShown_ = false;
    std::optional<FeedbackFormState::Screen> shownScreen_;
    bool dropTargeted_ = false;
    Observers::Subscription subscription_;
    Observers::Subscription previewSubscription_;
};

}  // namespace clipmoor
