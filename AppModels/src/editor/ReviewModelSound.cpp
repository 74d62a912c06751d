// The sound edits of the review model: the music bed and the extra audio clips.

#include <algorithm>
#include <cmath>
#include <exception>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

namespace {

// setMusicVolume raises lower factors to this floor, so a request for 0 stores 0.05 and the bed
// stays audible.
constexpr double minimumMusicVolume = 0.05;
// The length stored when the automatic fade-out is switched off.
constexpr double manualFadeOutMs = 2000;

// Fades are stored in whole milliseconds: a stepper's 0.2 + 0.1 s would otherwise store 300.00000000000006.
double wholeMs(double seconds) {
    return std::round(seconds * 1000);
}

// What belongs to one particular source (track, file, start offset) is dropped, while volume,
// fades, loop and ducking carry over to the next source. Clearing both track and file here means
// the caller sets exactly one of them. Without earlier music the result is a default
// MusicSettings.
MusicSettings keptLevels(const std::optional<MusicSettings>& music) {
    MusicSettings settings = music.value_or(MusicSettings{});
    settings.track.reset();
    settings.file.reset();
    settings.startMs.reset();
    return settings;
}

}  // namespace

// No track id removes the music settings as a whole, levels included, so a track chosen after that
// starts from the defaults again.
void useMusicTrack(RenderDocument& document, const std::optional<std::string>& trackId) {
    if (!trackId) {
        document.music.reset();
        return;
    }
    MusicSettings settings = keptLevels(document.music);
    settings.track = *trackId;
    document.music = std::move(settings);
}

// A relative path leaves the document as it was, including music already set.
void useMusicFile(RenderDocument& document, const std::filesystem::path& file) {
    if (!file.is_absolute())
        return;
    MusicSettings settings = keptLevels(document.music);
    settings.file = file.string();
    document.music = std::move(settings);
}

// The clip is placed by time alone: its step stays unset, so ReviewModel::startMs answers with
// atMs. A relative path or a time that is not finite adds nothing.
void addAudio(RenderDocument& document, const std::filesystem::path& file, double atMs) {
    if (!file.is_absolute() || !std::isfinite(atMs))
        return;
    AudioClip clip;
    clip.file = file.string();
    clip.startMs = atMs;
    if (!document.audio)
        document.audio.emplace();
    document.audio->push_back(std::move(clip));
}

std::optional<MusicTrack> ReviewModel::musicTrack() const {
    if (!document_.music || !document_.music->track)
        return std::nullopt;
    try {
        return MusicCatalog::track(*document_.music->track);
    } catch (const std::exception&) {
        return std::nullopt;  // an id the catalogue lacks shows no track
    }
}

// The clip's step wins over its own startMs. Without a take, or when the log has no step with that
// index, the stored time counts, and 0 when there is none.
double ReviewModel::startMs(const AudioClip& clip) const {
    if (clip.step && take_) {
        const auto& steps = take_->log.steps;
        // Steps are matched by their recorded index, not by their position in the list.
        const auto found = std::find_if(steps.begin(), steps.end(),
                                        [&](const TakeStep& step) { return step.index == *clip.step; });
        if (found != steps.end())
            return found->tMs;
    }
    return clip.startMs.value_or(0);
}

// The lambda dereferences document.music without a test of its own, so missing music has to be
// turned away before edit is called. NaN and infinity stop here too, which spares the setters
// their own check.
void ReviewModel::editMusic(const std::string& actionName, const std::optional<std::string>& key,
                            double value, const std::function<void(MusicSettings&, double)>& change) {
    if (!document_.music || !std::isfinite(value))
        return;
    edit(actionName, key, [&](RenderDocument& document) { change(*document.music, value); });
}

void ReviewModel::editMusicFlag(const std::string& actionName, const std::optional<std::string>& key,
                                bool value, const std::function<void(MusicSettings&, bool)>& change) {
    if (!document_.music)
        return;
    edit(actionName, key, [&](RenderDocument& document) { change(*document.music, value); });
}

// Only the lower end is bounded here: 0.02 becomes 0.05, while 1.5 is stored as given.
void ReviewModel::setMusicVolume(double factor) {
    editMusic("Music Volume", "music-volume", factor,
              [](MusicSettings& music, double value) { music.volume = std::max(value, minimumMusicVolume); });
}

void ReviewModel::setFadeIn(double seconds) {
    editMusic("Fade In", "fade-in", seconds,
              [](MusicSettings& music, double value) { music.fadeInMs = wholeMs(value); });
}

void ReviewModel::setFadeOut(double seconds) {
    editMusic("Fade Out", "fade-out", seconds,
              [](MusicSettings& music, double value) { music.fadeOutMs = wholeMs(value); });
}

void ReviewModel::setAutomaticFadeOut(bool on) {
    editMusicFlag("Fade Out", std::nullopt, on, [](MusicSettings& music, bool automatic) {
        // An empty fadeOutMs is what marks the fade as automatic. Switching to manual stores 2000
        // ms, whatever length was set before.
        music.fadeOutMs = automatic ? std::nullopt : std::optional<double>(manualFadeOutMs);
    });
}

void ReviewModel::setLoop(bool on) {
    editMusicFlag("Loop Music", std::nullopt, on, [](MusicSettings& music, bool loop) { music.loop = loop; });
}

void ReviewModel::setDucking(double decibels) {
    editMusic("Ducking", std::nullopt, decibels,
              [](MusicSettings& music, double value) { music.duckDb = value; });
}

void ReviewModel::chooseMusicTrack(const std::optional<std::string>& trackId, const std::string& actionName) {
    edit(actionName, std::nullopt, [&](RenderDocument& document) { useMusicTrack(document, trackId); });
}

// An index outside the list is ignored. It is compared as a signed number, so -1 cannot turn into
// a huge unsigned position.
void ReviewModel::removeAudio(std::int64_t position) {
    if (!document_.audio || position < 0 || position >= static_cast<std::int64_t>(document_.audio->size()))
        return;
    std::vector<AudioClip> kept = *document_.audio;
    kept.erase(kept.begin() + position);
    edit("Remove Audio", std::nullopt, [&](RenderDocument& document) {
        // Removing the last clip clears the optional instead of leaving an empty list, the same
        // state as before addAudio created it.
        document.audio = kept.empty() ? std::nullopt : std::optional<std::vector<AudioClip>>(kept);
    });
}

}  // namespace clipmoor
