#pragma once
// The capsule under the preview: Undo and Redo of the take's edits, one second back, play or pause,
// one second forward, and the playhead against the planned length. It reads the model and the
// window's undo manager each time either changes; it keeps nothing of its own but what it shows, so
// that a playhead tick touches only the time text.

#include <QIcon>
#include <QWidget>
#include <memory>
#include <optional>

#include "AppModels/editor/ReviewModel.h"
#include "AppModels/undo/UndoManager.h"

class QLabel;
class QToolButton;

namespace clipmoor {

class TransportBar final : public QWidget {
  public:
    // No undo manager: Undo and Redo stay disabled.
    TransportBar(ReviewModel& model, std::shared_ptr<UndoManager> undoManager, QWidget* parent = nullptr);

    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* forwardButton() const { return forward_; }
    QLabel* timeText() const { return time_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void showPlaying(bool playing);
    // The time text keeps one width for a plan's length, so its ticks never lay the bar out again.
    void fitTimeText(double totalMs);
    // Pauses, then moves the playhead by `deltaMs` (clamped by the model).
    void step(double deltaMs);

    ReviewModel& model_;
    std::shared_ptr<UndoManager> undoManager_;
    QToolButton* undo_;
    QToolButton* redo_;
    QToolButton* back_;
    QToolButton* play_;
    QToolButton* forward_;
    QLabel* time_;
    QIcon playIcon_;
    QIcon pauseIcon_;
    std::optional<bool> shownPlaying_;
    std::optional<double> fittedTotalMs_;
    Observers::Subscription modelSubscription_;
    Observers::Subscription undoSubscription_;
};

}  // namespace clipmoor
