/*
 * Builds the review model of one take with a media player of its own, and attaches the undo
 * manager before handing the model over; loading the take is left to the caller.
 */
#include "AppModels/editor/EditorFactory.h"

#include "AppModels/player/MediaPlayer.h"

namespace clipmoor {
std::unique_ptr<ReviewModel> EditorFactory::make(const std::string& takeId,
                                                 std::weak_ptr<UndoManager> undoManager) const {
    std::shared_ptr<MediaPlayer> player = MediaPlayer::withOwnSound(d_.makeAudio(), d_.main, d_.scheduler);
    auto model = std::make_unique<ReviewModel>(
        ReviewModel::Dependencies{d_.media, d_.main, d_.worker, d_.scheduler, std::move(player), d_.exports},
        takeId);
    model->setUndoManager(std::move(undoManager));
    return model;
}

}  // namespace clipmoor
