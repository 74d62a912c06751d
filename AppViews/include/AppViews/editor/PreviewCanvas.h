#pragma once
// The editor's preview: the model's player in the shape of the planned video, a progress indicator
// while no plan exists, and an error card with "Try Again" while the model holds an error. The three
// follow the model's plan and error alone; the canvas keeps no state.

#include <QWidget>

#include "AppModels/editor/ReviewModel.h"

class QLabel;
class QPushButton;

namespace clipmoor {

class RenderedPlayerView;

class PreviewCanvas final : public QWidget {
  public:
    explicit PreviewCanvas(ReviewModel& model, QWidget* parent = nullptr);

    // The plan's width over its height, 16/9 without a plan.
    double aspectRatio() const;
    RenderedPlayerView* playerLayer() const { return player_; }
    QWidget* progress() const { return progress_; }
    QWidget* errorCard() const { return errorCard_; }
    QLabel* errorMessage() const { return errorMessage_; }
    QPushButton* tryAgain() const { return tryAgain_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void placeLayers();

    ReviewModel& model_;
    RenderedPlayerView* player_;
    QWidget* progress_;
    QWidget* errorCard_;
    QLabel* errorMessage_;
    QPushButton* tryAgain_;
    std::shared_ptr<const RenderPlan> shownPlan_;
    std::optional<std::string> shownError_;
    bool firstRefresh_ = true;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
