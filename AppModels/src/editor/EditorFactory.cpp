#include "AppModels/editor/EditorFactory.h"

#include "AppModels/player/MediaPlayer.h"

namespace clipmoor {
namespace {

// The preview's player with the sound output it alone plays through; the output is declared first, so
// it outlives the player that stops it on its way out.
struct PlayerWithSound {
    PlayerWithSound(std::unique_ptr<AudioOutput> output, MainExecutor& main, Scheduler& scheduler)
        : audio(std::move(output)), player({main, scheduler, *audio}) {}

    std::unique_ptr<AudioOutput> audio;
    MediaPlayer player;
};

}  // namespace

std::unique_ptr<ReviewModel> EditorFactory::make(const std::string& takeId,
                                                 std::weak_ptr<UndoManager> undoManager) const {
    auto owner = std::make_shared<PlayerWithSound>(d_.makeAudio(), d_.main, d_.scheduler);
    std::shared_ptr<MediaPlayer> player(owner, &owner->player);
    auto model = std::make_unique<ReviewModel>(
        ReviewModel::Dependencies{d_.media, d_.main, d_.worker, d_.scheduler, std::move(player), d_.exports},
        takeId);
    model->setUndoManager(std::move(undoManager));
    return model;
}

}  // namespace clipmoor
