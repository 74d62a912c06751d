#include "AppModels/player/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DemoCore/process/Threads.h"
#include "FrameFeed.h"
#include "MediaIO/AudioDecoder.h"
#include "RenderCore/RenderComposition.h"
#include "Soundtrack/AudioMixer.h"
#include "Soundtrack/Soundtrack.h"

namespace clipmoor {

namespace {

// Spare pictures a player keeps for its next frames and its next feed: about what one feed has in
// flight (the recording's frames being drawn from, the finished ones drawn ahead and queued), so a
// seek or an edit draws into the last feed's pixels instead of new ones.
constexpr std::size_t keptPictures = 24;

// While the next frame is not decoded yet, the clock is looked at this often.
constexpr std::chrono::milliseconds lateFramePoll{8};

std::int64_t frameOfMs(double ms) {
    return static_cast<std::int64_t>(std::llround(ms * AudioOutput::sampleRate / 1000));
}

// How far past a movie's decoded sound playing waits for it rather than going on in silence.
constexpr std::int64_t waitReach = AudioOutput::sampleRate;

// A movie's sound buffer is reserved up to this length; a longer one grows as it decodes.
constexpr double reservedMs = 30.0 * 60 * 1000;

// The plan's mix, as an export makes it: each source decoded, placed, ramped, summed and limited.
std::vector<float> compositionSound(const RenderComposition& composition, std::stop_token stop) {
    const AudioPlan& plan = composition.plan().audio;
    if (plan.clips.empty())
        return {};
    AudioSamples samples;
    MediaOpenOptions options;
    options.stop = stop;
    for (const AudioPlan::Clip& clip : plan.clips) {
        const auto& url = clip.source.url;
        if (!samples.count(url))
            samples.emplace(url,
                            std::make_shared<const std::vector<float>>(AudioDecoder::decode(url, options)));
    }
    AudioMixer mixer(plan, std::move(samples), Soundtrack::ceilingDb);
    std::vector<float> all;
    all.reserve(static_cast<std::size_t>(2 * mixer.totalFrames()));
    for (;;) {
        if (stop.stop_requested())
            return {};
        const std::vector<float> chunk = mixer.read(AudioMixer::minimumChunkFrames);
        if (chunk.empty())
            return all;
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
}

}  // namespace

// Written by the mixing thread as sound becomes ready, read by the output's thread; the main thread
// sets the position. A movie's sound arrives run by run as it decodes, so playing starts at once
// instead of after the whole file; the buffer is reserved for the item's length, so the output's
// thread never waits on a copy of everything decoded so far. While a movie's sound is still arriving,
// a pull that reaches past what has arrived gets silence there without the position moving on, so a
// start that outruns the decoder (the first pull can come before the file is open) plays the beginning
// a little late instead of cutting it; that silence is counted, so the clock waits with the sound. A
// position far past what has arrived (a seek into a long movie still decoding) plays silence and moves
// on, so the picture does not wait for the decoder.
struct MediaPlayer::Sound {
    std::mutex mutex;
    std::vector<float> samples;
    std::int64_t position = 0;  // frames
    bool arriving = false;      // a movie's sound still being decoded
    std::int64_t waited = 0;    // frames of silence played while waiting for it

    void fill(float* out, std::size_t frames) {
        std::lock_guard lock(mutex);
        std::size_t copied = 0;
        if (position >= 0) {
            const auto available = static_cast<std::int64_t>(samples.size() / 2) - position;
            copied = static_cast<std::size_t>(
                std::clamp<std::int64_t>(available, 0, static_cast<std::int64_t>(frames)));
            if (copied > 0)
                std::memcpy(out, samples.data() + 2 * position, copied * 2 * sizeof(float));
        }
        std::fill(out + 2 * copied, out + 2 * frames, 0.0f);
        const auto asked = static_cast<std::int64_t>(frames);
        const std::int64_t beyond = position - static_cast<std::int64_t>(samples.size() / 2);
        const bool waiting = arriving && position >= 0 && beyond + asked > 0 && beyond < waitReach;
        const std::int64_t moved = waiting ? static_cast<std::int64_t>(copied) : asked;
        waited += asked - moved;
        position += moved;
    }

    // Seconds of silence played while waiting for the sound.
    double waitedSeconds() {
        std::lock_guard lock(mutex);
        return static_cast<double>(waited) / AudioOutput::sampleRate;
    }

    // From `frame` on, counting the wait afresh (the output's heard time starts again too).
    void startAt(std::int64_t frame) {
        std::lock_guard lock(mutex);
        position = frame;
        waited = 0;
    }

    void append(const std::vector<float>& run) {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), run.begin(), run.end());
    }

    // Fills the buffer from the item: a composition's mix at once, a movie's sound run by run.
    // Made before the loading thread starts, so the first pull already knows a movie's sound is coming.
    explicit Sound(const PlayerItem* item) {
        if (item && !item->composition) {
            arriving = true;
            samples.reserve(static_cast<std::size_t>(2 * (frameOfMs(std::max(item->durationMs, 0.0)) + 1)));
        }
    }

    void load(const PlayerItem& item, std::stop_token stop) {
        try {
            if (item.composition) {
                append(compositionSound(*item.composition, stop));
                return;
            }
            MediaOpenOptions options;
            options.stop = stop;
            AudioDecoder decoder(item.movie, options);
            std::vector<float> run;
            while (!stop.stop_requested()) {
                run.clear();
                if (!decoder.read(run))
                    break;
                append(run);
            }
        } catch (...) {
            // A movie without sound, or sound that cannot be read, plays silent from there on.
        }
        std::lock_guard lock(mutex);
        arriving = false;
    }
};

MediaPlayer::MediaPlayer(Dependencies dependencies)
    : main_(dependencies.main),
      scheduler_(dependencies.scheduler),
      audio_(dependencies.audio),
      drawThreads_(dependencies.drawThreads),
      pixels_(std::make_shared<BitmapPool>(keptPictures)) {}

MediaPlayer::~MediaPlayer() {
    audio_.stop();
    feed_.reset();
    mixing_.reset();
}

namespace {

// The output is declared first, so it outlives the player that stops it on its way out.
struct PlayerWithSound {
    PlayerWithSound(std::unique_ptr<AudioOutput> output, MainExecutor& main, Scheduler& scheduler)
        : audio(std::move(output)), player({main, scheduler, *audio}) {}

    std::unique_ptr<AudioOutput> audio;
    MediaPlayer player;
};

}  // namespace

std::shared_ptr<MediaPlayer> MediaPlayer::withOwnSound(std::unique_ptr<AudioOutput> audio, MainExecutor& main,
                                                       Scheduler& scheduler) {
    auto owner = std::make_shared<PlayerWithSound>(std::move(audio), main, scheduler);
    return std::shared_ptr<MediaPlayer>(owner, &owner->player);
}

template <class T>
void MediaPlayer::retire(T& held) {
    if (held)
        (void)retired_.run([old = std::move(held)]() mutable { old.reset(); });
    held = nullptr;
}

void MediaPlayer::setStatus(PlayerStatus status) {
    if (status_ == status)
        return;
    status_ = status;
    observers_.notify();
}

void MediaPlayer::replaceItem(std::shared_ptr<const PlayerItem> item) {
    const bool wasRunning = status_ == PlayerStatus::playing;
    if (wasRunning)
        audio_.stop();
    ++ticket_;
    item_ = std::move(item);
    startSound();
    // The player keeps its rate: a player asked to play goes on in the new item once its pictures
    // are at hand (or waits for an item).
    if (status_ != PlayerStatus::paused)
        setStatus(PlayerStatus::waiting);
    if (!item_) {
        retire(feed_);
        ++feedNumber_;  // a notice of the dropped feed still on its way is ignored
        frame_.reset();
        timeMs_ = 0;
        observers_.notify();
        return;
    }
    timeMs_ = std::clamp(wasRunning ? clockMs() : timeMs_, 0.0, item_->durationMs);
    // The new item's pictures start on the next turn of the main thread, so that a seek made right
    // after the replacement (as an editor does) starts the only feed instead of a second one that
    // would open and decode the recording beside it.
    retire(feed_);
    ++feedNumber_;
    main_.post(lifetime_.guard([item = item_](MediaPlayer& self) {
        if (self.item_ == item && !self.feed_)
            self.restartFeed(self.timeMs_, {});
    }));
    startWhenReady();
    observers_.notify();
}

void MediaPlayer::startSound() {
    retire(mixing_);  // an unfinished mix of the old item is dropped
    sound_ = std::make_shared<Sound>(item_.get());
    if (!item_)
        return;
    mixing_ = std::make_unique<std::jthread>(startJoiningThread(
        [item = item_, sound = sound_](std::stop_token stop) { sound->load(*item, stop); }));
}

void MediaPlayer::startClock(double ms) {
    anchorMs_ = ms;
    sound_->startAt(frameOfMs(ms));
    audio_.start([sound = sound_](float* out, std::size_t frames) { sound->fill(out, frames); });
    const std::uint64_t ticket = ++ticket_;
    scheduler_.after(untilNextFrame(ms),
                     lifetime_.guard([ticket](MediaPlayer& self) { self.onTick(ticket); }));
}

double MediaPlayer::clockMs() const {
    return anchorMs_ + std::max(0.0, audio_.heardSeconds() - sound_->waitedSeconds()) * 1000;
}

void MediaPlayer::play() {
    if (status_ != PlayerStatus::paused)
        return;
    if (item_ && timeMs_ >= item_->durationMs)
        return;                        // at the end: nothing left to play
    setStatus(PlayerStatus::waiting);  // without an item, plays once one comes
    startWhenReady();
}

void MediaPlayer::startWhenReady() {
    if (status_ != PlayerStatus::waiting || !item_)
        return;
    // The clock starts where the pictures are: started before them, it runs on while the recording
    // is opened and decoded from its key frame, and the frames after the first come late and are
    // dropped.
    if (item_->hasPictures && !(feed_ && feed_->primed()))
        return;
    startClock(timeMs_);
    setStatus(PlayerStatus::playing);
}

void MediaPlayer::pause() {
    if (status_ == PlayerStatus::playing) {
        const double now = std::min(clockMs(), item_ ? item_->durationMs : 0.0);
        audio_.stop();
        showAt(now);
    }
    ++ticket_;
    setStatus(PlayerStatus::paused);
}

void MediaPlayer::seek(double ms, std::function<void()> done) {
    if (!std::isfinite(ms) || !item_) {
        if (done)
            main_.post(std::move(done));
        return;
    }
    const double target = std::clamp(ms, 0.0, item_->durationMs);
    if (status_ == PlayerStatus::playing) {
        audio_.stop();
        ++ticket_;
        setStatus(PlayerStatus::waiting);  // goes on once the pictures from the target are at hand
    }
    timeMs_ = target;
    restartFeed(target, std::move(done));
    startWhenReady();
    observers_.notify();
}

void MediaPlayer::restartFeed(double ms, std::function<void()> done) {
    if (seekDone_)
        main_.post(std::move(seekDone_));  // superseded: its caller goes on
    seekDone_ = std::move(done);
    retire(feed_);
    const std::uint64_t number = ++feedNumber_;
    feed_ = std::make_unique<FrameFeed>(item_, ms, drawThreads_, pixels_,
                                        [number, weak = lifetime_.weak(), &main = main_] {
                                            main.post([weak, number] {
                                                if (MediaPlayer* self = weak.lock())
                                                    self->feedReady(number);
                                            });
                                        });
}

void MediaPlayer::feedReady(std::uint64_t feed) {
    if (feed != feedNumber_)
        return;
    if (status_ != PlayerStatus::playing) {
        // Playing, the clock's ticks show the frames.
        std::int64_t skipped = 0;
        if (auto shown = feed_->take(timeMs_, skipped))
            frame_ = std::move(shown->bitmap);
    }
    observers_.notify();
    if (seekDone_) {
        auto done = std::move(seekDone_);
        seekDone_ = {};
        done();
    }
    startWhenReady();
}

void MediaPlayer::showAt(double ms) {
    timeMs_ = ms;
    if (feed_) {
        if (auto shown = feed_->take(ms, dropped_))
            frame_ = std::move(shown->bitmap);
    }
    observers_.notify();
}

void MediaPlayer::onTick(std::uint64_t ticket) {
    if (ticket != ticket_ || status_ != PlayerStatus::playing || !item_)
        return;
    const double now = clockMs();
    if (now >= item_->durationMs) {
        audio_.stop();
        ++ticket_;
        showAt(item_->durationMs);
        setStatus(PlayerStatus::paused);
        return;
    }
    showAt(now);
    scheduler_.after(untilNextFrame(now),
                     lifetime_.guard([ticket](MediaPlayer& self) { self.onTick(ticket); }));
}

std::chrono::milliseconds MediaPlayer::untilNextFrame(double now) const {
    // The beat follows the frames rather than a fixed 30 Hz: beside 30 fps frames a fixed beat lands
    // now just before a frame starts and then just after the next one starts, and drops one of them.
    const std::optional<double> next = feed_ ? feed_->nextMs() : std::nullopt;
    if (!next)
        return lateFramePoll;
    const double wait = std::ceil(*next - now);
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(std::clamp(wait, 1.0, static_cast<double>(tick.count()))));
}

}  // namespace clipmoor
