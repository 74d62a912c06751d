/*
 * Shows a movie file with a play button and a position slider. Each new path gets a fresh
 * MediaPlayer at once, while the file is opened on a worker and handed over on the main thread if
 * it is still wanted. The player then drives the view: its changes lead to showPlayer(), which
 * copies frame, status and time into the widgets.
 */
#include "AppViews/player/PlayerView.h"

#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "AppViews/player/VideoSurface.h"

namespace clipmoor {

// The audio output is made from d_, so d_ has to be declared before audio_ in the class. It is
// kept across files and lent to each player in turn.
PlayerView::PlayerView(Dependencies dependencies, std::filesystem::path url, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies)), url_(std::move(url)), audio_(d_.makeAudio()) {
    surface_ = new VideoSurface(this);
    playButton_ = new QToolButton(this);
    playButton_->setAccessibleName(tr("Play"));
    position_ = new QSlider(Qt::Horizontal, this);
    position_->setAccessibleName(tr("Position"));
    auto* controls = new QHBoxLayout;
    controls->addWidget(playButton_);
    controls->addWidget(position_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface_, 1);
    layout->addLayout(controls);

    // A status other than paused counts as playing, here as in showPlayer(), so the click does
    // what the icon shows.
    connect(playButton_, &QToolButton::clicked, this, [this] {
        if (player_->status() == PlayerStatus::paused)
            player_->play();
        else
            player_->pause();
    });
    // Comes from dragging and not from setValue(), so the player's own progress does not turn into
    // seeks.
    connect(position_, &QSlider::sliderMoved, this, [this](int ms) { player_->seek(ms); });
    makePlayer();
}

PlayerView::~PlayerView() = default;

// The same path again is ignored, so playback keeps its place.
void PlayerView::setUrl(const std::filesystem::path& url) {
    if (url == url_)
        return;
    url_ = url;
    makePlayer();
}

void PlayerView::makePlayer() {
    // Ended before the player, so nothing it reports while going down reaches showPlayer(), which
    // would find player_ null.
    subscription_.reset();
    // The old player goes first: its end stops the output the new one is about to use.
    player_.reset();
    player_ = std::make_unique<MediaPlayer>(MediaPlayer::Dependencies{d_.main, d_.scheduler, *audio_});
    subscription_ = player_->observe([this] { showPlayer(); });
    showPlayer();
    // The task takes copies of the path and a weak handle, as the view may be gone before it runs.
    // The main queue is held by reference and must outlive it.
    d_.worker.post([&main = d_.main, url = url_, weak = lifetime_.weak()] {
        std::shared_ptr<const PlayerItem> item;
        try {
            item = PlayerItem::movieFile(url);
        } catch (...) {
            // A file that cannot be played stays black with its controls off.
        }
        main.post([weak, url, item] {
            PlayerView* self = weak.lock();
            // A slow load of file A that arrives after a switch to B fails the path test and is
            // dropped.
            if (self == nullptr || self->url_ != url || !item)
                return;
            self->player_->replaceItem(item);
            self->player_->seek(0);
        });
    });
}

void PlayerView::showPlayer() {
    surface_->setFrame(player_->frame());
    const bool playing = player_->status() != PlayerStatus::paused;
    playButton_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playButton_->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    playButton_->setEnabled(player_->hasItem());
    position_->setEnabled(player_->hasItem());
    // During a drag the slider belongs to the user; updating it would pull the handle away.
    if (!position_->isSliderDown()) {
        const QSignalBlocker blocker(position_);
        // The range goes first because setValue() clamps to it: while it is still 0 to 0, every
        // time would end up as 0.
        position_->setRange(0, static_cast<int>(std::lround(player_->durationMs())));
        position_->setValue(static_cast<int>(std::lround(player_->currentTimeMs())));
    }
}

}  // namespace clipmoor
