#include "AppModels/sound/TrackPreviewer.h"

#include <exception>

#include "MediaIO/AudioDecoder.h"

namespace clipmoor {

namespace {

// The player stops a hair before an item's length when its clock lands between samples.
constexpr double endSlackMs = 1;

// The track's file as a player item: a file that opens as audio, as long as the catalogue says
// (measured by decoding it when the catalogue does not say).
std::shared_ptr<const PlayerItem> previewItem(const std::filesystem::path& file, const MusicTrack& track) {
    auto item = std::make_shared<PlayerItem>();
    item->movie = file;
    item->hasPictures = false;  // sound alone: the player starts it without waiting for pictures
    if (track.durationMs > 0) {
        AudioDecoder decoder(file);  // throws for a file without sound
        item->durationMs = track.durationMs;
    } else {
        const std::vector<float> samples = AudioDecoder::decode(file);
        item->durationMs =
            1000.0 * static_cast<double>(samples.size() / AudioDecoder::channels) / AudioDecoder::sampleRate;
    }
    return item;
}

}  // namespace

TrackPreviewer::TrackPreviewer(Dependencies dependencies)
    : main_(dependencies.main),
      worker_(dependencies.worker),
      player_(std::move(dependencies.player)),
      localFile_(std::move(dependencies.localFile)) {
    playerSubscription_ = player_->observe([this] { playerChanged(); });
}

TrackPreviewer::~TrackPreviewer() {
    playerSubscription_.reset();
    silence();
}

void TrackPreviewer::toggle(const MusicTrack& track) {
    if (playing_ == track.id) {
        stop();
        return;
    }
    // The earlier preview goes silent at once, before the new file is at hand.
    silence();
    const std::uint64_t generation = generation_;
    worker_.post([generation, track, localFile = localFile_, weak = lifetime_.weak(), &main = main_] {
        std::shared_ptr<const PlayerItem> item;
        try {
            item = previewItem(localFile(track), track);
        } catch (const std::exception&) {
            // No network, a server error, a checksum that does not match, a file that does not
            // decode: the preview stays silent.
        }
        main.post([weak, generation, item = std::move(item)]() mutable {
            if (TrackPreviewer* self = weak.lock())
                self->ready(generation, std::move(item));
        });
    });
    assignChanged(playing_, std::optional<std::string>(track.id), observers_);
}

void TrackPreviewer::stop() {
    silence();
    assignChanged(playing_, std::optional<std::string>(), observers_);
}

void TrackPreviewer::silence() {
    ++generation_;
    item_.reset();
    if (player_->status() != PlayerStatus::paused)
        player_->pause();
    if (player_->hasItem())
        player_->replaceItem(nullptr);
}

void TrackPreviewer::ready(std::uint64_t generation, std::shared_ptr<const PlayerItem> item) {
    if (generation != generation_ || !item)
        return;
    item_ = item;
    player_->replaceItem(std::move(item));
    if (player_->currentTimeMs() != 0)
        player_->seek(0);
    player_->play();
}

void TrackPreviewer::playerChanged() {
    if (!item_ || !playing_ || player_->status() != PlayerStatus::paused)
        return;
    if (player_->currentTimeMs() < item_->durationMs - endSlackMs)
        return;
    // Played to its end: the finished item stays in the player, the row turns back to play.
    item_.reset();
    assignChanged(playing_, std::optional<std::string>(), observers_);
}

}  // namespace clipmoor
