#pragma once
// The library grid's rows: the library model's visible takes, with each card's frame fetched on
// first paint through the thumbnail cache and kept as presentation state. Main thread.

#include <QAbstractListModel>
#include <QImage>
#include <chrono>
#include <functional>
#include <map>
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
    // Asks for the row's frame once; the row repaints when it arrives.
    void requestFrame(int row) const;

    // Re-reads the visible list from the library model; the grid calls it when the model changes.
    void refresh();

  private:
    struct Frame {
        QImage image;
        bool styled = false;
        bool requested = false;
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
