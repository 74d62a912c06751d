/*
 * Builds a player item by probing the movie file; a file probed with zero width counts as having
 * no pictures.
 */
#include "AppModels/player/Player.h"
#include "MediaIO/MediaProbe.h"

namespace clipmoor {

std::shared_ptr<const PlayerItem> PlayerItem::movieFile(const std::filesystem::path& movie) {
    auto item = std::make_shared<PlayerItem>();
    item->movie = movie;
    const MediaInfo info = MediaProbe::probe(movie);
    item->durationMs = info.durationSeconds * 1000;
    item->hasPictures = info.width > 0;
    return item;
}

}  // namespace clipmoor
