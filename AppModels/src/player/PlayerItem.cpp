#include "AppModels/player/Player.h"
#include "MediaIO/MediaProbe.h"

namespace clipmoor {

std::shared_ptr<const PlayerItem> PlayerItem::movieFile(const std::filesystem::path& movie) {
    auto item = std::make_shared<PlayerItem>();
    item->movie = movie;
    item->durationMs = MediaProbe::probe(movie).durationSeconds * 1000;
    return item;
}

}  // namespace clipmoor
