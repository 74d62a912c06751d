/*
 * Presents the library's visible takes as rows and loads their frames on demand. The view's
 * delegate calls requestFrame() while painting; the answer comes back through the main executor,
 * is stored by take id and signals the matching row. Because frames are stored by id and not by
 * row, they survive refresh(), which takes a new snapshot of the list. The requested flag decides
 * whether the next paint loads again, and several methods work just by clearing it.
 */
#include "AppViews/library/TakeListModel.h"

#include <set>

#include "AppModels/library/LibraryTexts.h"
#include "AppModels/text/DurationText.h"
#include "AppViews/kit/BitmapImage.h"

namespace clipmoor {
TakeListModel::TakeListModel(LibraryModel& library, ThumbnailCache& thumbnails, MainExecutor& main,
                             const Clock& clock, QObject* parent)
    : QAbstractListModel(parent), library_(library), thumbnails_(thumbnails), main_(main), clock_(clock) {
    refresh();
}

// A list has no children, so a valid parent gives 0.
int TakeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

// The range check lets callers pass a stale or invalid row and get null.
const LibraryItem* TakeListModel::itemAt(int row) const {
    return row >= 0 && row < static_cast<int>(visible_.size()) ? visible_[static_cast<std::size_t>(row)]
                                                               : nullptr;
}

bool TakeListModel::showProject() const {
    return std::holds_alternative<LibraryModel::AllTakes>(library_.scope());
}

QVariant TakeListModel::data(const QModelIndex& index, int role) const {
    const LibraryItem* item = itemAt(index.row());
    if (!item)
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item->log.title);
        case Qt::AccessibleTextRole:
            // The card reads as one element; its length chip reads as words, not digits.
            return QString::fromStdString(item->log.title + ", " + takeSubtitle(*item, showProject(), now()) +
                                          ", " + aboutSecondsText(item->log.renderedEstimateS));
        case Qt::AccessibleDescriptionRole:
            return QStringLiteral("Opens the take editor");
        case Qt::ToolTipRole:
            if (const auto badge = takeBadge(*item); badge && !badge->help.empty())
                return QString::fromStdString(badge->help).toHtmlEscaped();
            return {};
        // An empty value means no entry exists yet. While a frame is being loaded again, the
        // previous image is still returned, so the card doesn't flash empty.
        case frameRole: {
            const auto found = frames_.find(item->log.takeId);
            return found != frames_.end() ? QVariant(found->second.image) : QVariant();
        }
        case styledRole: {
            const auto found = frames_.find(item->log.takeId);
            return found != frames_.end() && found->second.styled;
        }
        default:
            return {};
    }
}

// Const because it is called during painting through a const model; it changes just the frame
// bookkeeping.
void TakeListModel::requestFrame(int row) const {
    const LibraryItem* item = itemAt(row);
    if (!item)
        return;
    Frame& frame = frames_[item->log.takeId];
    if (frame.requested)
        return;
    frame.requested = true;
    frame.pending = true;
    // Keeps the item as it was when asked, so that refresh() can tell whether the take has changed
    // since.
    frame.askedFor = *item;
    // The answer captures the id and a weak token, not the row or the entry: by the time it runs,
    // the rows may have moved or the model may be gone.
    thumbnails_.load(
        *item, library_.library(),
        [&main = main_, token = lifetime_.weak(), id = item->log.takeId](ThumbnailCache::Thumbnail made) {
            QImage image = made.image ? kit::imageCopy(*made.image) : QImage();
            main.post([token, id, image = std::move(image), styled = made.styled] {
                TakeListModel* model = token.lock();
                if (!model)
                    return;
                // Looked up again by id, since a refresh may have erased the earlier entry.
                auto& frame = model->frames_[id];
                frame.pending = false;
                frame.failed = image.isNull();
                frame.image = image;
                frame.styled = styled;
                // Rows are searched afresh for the same reason. If the take is currently filtered
                // out, nothing is signalled but its frame is kept.
                for (int row = 0; row < model->rowCount(); ++row)
                    if (model->visible_[static_cast<std::size_t>(row)]->log.takeId == id)
                        Q_EMIT model->dataChanged(model->index(row), model->index(row));
            });
        });
}

void TakeListModel::refresh() {
    // The reset must begin before visible_ is replaced, so that views don't read rows of a list
    // that is changing.
    beginResetModel();
    visible_ = library_.visibleItems();
    // Frames of takes no longer listed go; a take listed again asks anew (its video may be new). A
    // take that changed (an export written, another background) asks again at its next paint.
    std::set<std::string> listed;
    // Goes through all items, not just the visible ones, so changing the filter doesn't throw
    // frames away.
    for (const auto& item : library_.items()) {
        listed.insert(item.log.takeId);
        if (auto found = frames_.find(item.log.takeId);
            found != frames_.end() && found->second.askedFor != item)
            found->second.requested = false;
    }
    std::erase_if(frames_, [&](const auto& entry) { return !listed.contains(entry.first); });
    endResetModel();
}

// True once an answer has come, even a failed one, and false again after the frame is marked for
// another request.
bool TakeListModel::frameAnswered(int row) const {
    const LibraryItem* item = itemAt(row);
    const auto found = item ? frames_.find(item->log.takeId) : frames_.end();
    return found != frames_.end() && found->second.requested && !found->second.pending;
}

// Old images stay in place until new ones arrive.
void TakeListModel::askAgain() {
    for (auto& [id, frame] : frames_)
        frame.requested = false;
}

// Retries just a load that failed; good frames and those awaiting a first answer are left alone.
void TakeListModel::cameIntoView(const std::string& takeId) {
    if (auto found = frames_.find(takeId); found != frames_.end() && found->second.failed)
        found->second.requested = false;
}

}  // namespace clipmoor
