#include "AppViews/library/TakeListModel.h"

#include <set>

#include "AppModels/library/LibraryTexts.h"
#include "AppViews/kit/BitmapImage.h"

namespace clipmoor {
TakeListModel::TakeListModel(LibraryModel& library, ThumbnailCache& thumbnails, MainExecutor& main,
                             const Clock& clock, QObject* parent)
    : QAbstractListModel(parent), library_(library), thumbnails_(thumbnails), main_(main), clock_(clock) {
    refresh();
}

int TakeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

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
            return QString::fromStdString(item->log.title + ", " + takeSubtitle(*item, showProject(), now()));
        case Qt::AccessibleDescriptionRole:
            return QStringLiteral("Opens the take editor");
        case Qt::ToolTipRole:
            if (const auto badge = takeBadge(*item); badge && !badge->help.empty())
                return QString::fromStdString(badge->help).toHtmlEscaped();
            return {};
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

void TakeListModel::requestFrame(int row) const {
    const LibraryItem* item = itemAt(row);
    if (!item || frames_[item->log.takeId].requested)
        return;
    frames_[item->log.takeId].requested = true;
    thumbnails_.load(
        *item, library_.library(),
        [&main = main_, token = lifetime_.weak(), id = item->log.takeId](ThumbnailCache::Thumbnail made) {
            QImage image = made.image ? kit::imageCopy(*made.image) : QImage();
            main.post([token, id, image = std::move(image), styled = made.styled] {
                TakeListModel* model = token.lock();
                if (!model)
                    return;
                auto& frame = model->frames_[id];
                frame.image = image;
                frame.styled = styled;
                for (int row = 0; row < model->rowCount(); ++row)
                    if (model->visible_[static_cast<std::size_t>(row)]->log.takeId == id)
                        Q_EMIT model->dataChanged(model->index(row), model->index(row));
            });
        });
}

void TakeListModel::refresh() {
    beginResetModel();
    visible_ = library_.visibleItems();
    // Frames of takes no longer listed go; a take listed again asks anew (its video may be new).
    std::set<std::string> listed;
    for (const auto& item : library_.items())
        listed.insert(item.log.takeId);
    std::erase_if(frames_, [&](const auto& entry) { return !listed.contains(entry.first); });
    endResetModel();
}

}  // namespace clipmoor
