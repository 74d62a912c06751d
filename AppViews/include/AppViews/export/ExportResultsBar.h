#pragma once
// The strip under the preview with the last export's progress and results: a progress bar while a
// run goes on, then a summary with a Details list of every output, the upload guide, Open
// Containing Folder and a close button. It reads the review model and never changes it; it takes no
// space when there is nothing to show, so the editor places it unconditionally. Its own state is
// only whether the user hid the results (undone when the next run starts or ends).

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "AppModels/editor/ExportResults.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppViews/main/Reveal.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class ExportResultsBar : public QWidget {
  public:
    // `openFile` opens the README with its default application; the default asks the desktop
    // (QDesktopServices with the file's local URL).
    ExportResultsBar(ReviewModel& model, FileRevealer& revealer, QWidget* parent = nullptr,
                     std::function<void(const std::filesystem::path&)> openFile = {});

    bool showingProgress() const { return progressRow_->isVisibleTo(this) && !isHidden(); }
    bool showingResults() const { return resultsRow_->isVisibleTo(this) && !isHidden(); }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* summary() const { return summary_; }
    // The open Details list, or null.
    QFrame* details() const { return details_; }
    void showDetails();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void refresh();
    void fillDetails(const std::vector<ExportResultRow>& rows);

    ReviewModel& model_;
    FileRevealer& revealer_;
    std::function<void(const std::filesystem::path&)> openFile_;
    QWidget* progressRow_;
    QWidget* resultsRow_;
    QProgressBar* progress_;
    QLabel* exportingText_;
    QLabel* status_;
    QLabel* summary_;
    QPushButton* detailsButton_;
    QPushButton* uploadGuide_;
    QPushButton* reveal_;
    QToolButton* hide_;
    QFrame* details_ = nullptr;
    bool dismissed_ = false;
    bool lastExporting_ = false;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
