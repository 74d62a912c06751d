/*
 * Lays partial music and caption settings over existing ones, and limits the duration of a text
 * card. A field set in the patch replaces the old value, and an unset one leaves it alone.
 */
#include "DemoCore/text/SoundText.h"

#include <algorithm>

namespace clipmoor {

MusicSettings MusicSettings::merging(const MusicSettings& patch) const {
    MusicSettings out = *this;
    // Track and file are replaced as a pair: a patch naming only a file clears the old track,
    // which would otherwise remain beside it.
    if (patch.track || patch.file) {
        out.track = patch.track;
        out.file = patch.file;
    }
    if (patch.volume)
        out.volume = patch.volume;
    if (patch.startMs)
        out.startMs = patch.startMs;
    if (patch.fadeInMs)
        out.fadeInMs = patch.fadeInMs;
    if (patch.fadeOutMs)
        out.fadeOutMs = patch.fadeOutMs;
    if (patch.duckDb)
        out.duckDb = patch.duckDb;
    if (patch.loop)
        out.loop = patch.loop;
    if (patch.volumeRanges) {
        // An empty list removes the ranges, while an absent list keeps them.
        out.volumeRanges = patch.volumeRanges->empty() ? std::nullopt : patch.volumeRanges;
    }
    return out;
}

// Merging can replace a field but cannot clear one, since unset means unchanged.
CaptionStyle CaptionStyle::merging(const std::optional<CaptionStyle>& other) const {
    if (!other)
        return *this;
    CaptionStyle out = *this;
    if (other->preset)
        out.preset = other->preset;
    if (other->position)
        out.position = other->position;
    if (other->size)
        out.size = other->size;
    if (other->weight)
        out.weight = other->weight;
    if (other->textColor)
        out.textColor = other->textColor;
    if (other->background)
        out.background = other->background;
    return out;
}

double TextCard::clampDurationMs(double durationMs) {
    return std::min(std::max(durationMs, minimumDurationMs), maximumDurationMs);
}

}  // namespace clipmoor
