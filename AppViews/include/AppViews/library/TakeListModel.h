#pragma once
// The library grid's rows: the library model's visible takes, with each card's frame fetched when
// the card is painted through the thumbnail cache and kept as presentation state. A card asks again
// when its take changed, and whenever the grid says the card came on screen again; the frame it
// shows stays meanwhile. Main thread.

#include <QAbstractListModel>
#include <QImage>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppModels/library/LibraryModel.h"
#include "AppModels/library/ThumbnailCache.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class TakeListModel : public QAbstractListModel {
  public:
    enum Role { itemRole = Qt::UserRole + 1, frameRole, styledRole };

    TakeListModel(LibraryModel& library, ThumbnailCache& thumbnails, MainExecutor& main, const Clock& clock,
                  QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const LibraryItem* itemAt(int row) const;
    // The project's name starts each subtitle while all takes show.
    bool showProject() const;
    std::chrono::system_clock::time_point now() const { return clock_.now(); }
    // Asks for the row's frame unless it was asked for since the take last changed or the card
    // last came on screen; the row repaints when it arrives.
    void requestFrame(int row) const;
    // Whether the row's frame was asked for (since the card last had to ask again) and the answer,
    // a frame or none, has come.
    bool frameAnswered(int row) const;
    // Every card was put on screen again (the grid was shown): each asks again at its next paint,
    // which the cache answers from memory when the video is unchanged.
    void askAgain();
    // The card of this take scrolled back into view: a frame that could not be made is tried again.
    void cameIntoView(const std::string& takeId);

    // Re-reads the visible list from the library model; the grid calls it when the model changes.
    void refresh();

  private:
    struct Frame {
        QImage image;
        bool styled = false;
        bool requested = false;
        bool pending = false;
        bool failed = false;
        // The take as it was when the frame was asked for; a reload that changes it asks again.
        std::optional<LibraryItem> askedFor;
    };

    LibraryModel& library_;
    ThumbnailCache& thumbnails_;
    MainExecutor& main_;
    const Clock& clock_;
    std::vector<const LibraryItem*> visible_;
    // Keyed by take id: a card keeps its frame while its take stays listed.
    mutable std::map<std::string, Frame> frames_;
    Lifetime<TakeListModel> lifetime_{this};
};

}  // namespace clipmoor
