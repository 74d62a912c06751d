#pragma once
// The take as it was filmed: the raw movie with its own player controls beside the event log (the
// take's id and lengths, its issues, and every event with its time). It reads the log it was given
// when it opened and never follows later changes. A missing or refused movie plays nothing.

#include <QDialog>
#include <filesystem>

#include "AppViews/main/Reveal.h"
#include "AppViews/player/PlayerView.h"
#include "DemoCore/documents/TakeLog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace clipmoor {

class RawTakeSheet final : public QDialog {
  public:
    struct Dependencies {
        PlayerView::Dependencies player;
        FileRevealer& revealer;
    };

    RawTakeSheet(Dependencies dependencies, const TakeLog& take, std::filesystem::path video,
                 QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    PlayerView* player() const { return player_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* doneButton() const { return done_; }
    // The section titled so ("Take", "Issues", "Events"), or none.
    QTreeWidgetItem* section(const QString& title) const;

  private:
    std::filesystem::path video_;
    PlayerView* player_;
    QTreeWidget* list_;
    QPushButton* reveal_;
    QPushButton* done_;
};

}  // namespace clipmoor
