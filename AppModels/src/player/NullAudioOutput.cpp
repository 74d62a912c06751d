/*
 * Keeps playback time from a clock alone, without ever pulling the source.
 */
#include "AppModels/player/AudioOutput.h"

namespace clipmoor {

void NullAudioOutput::start(Source) {
    running_ = true;
    startedAt_ = clock_.monotonicSeconds();
    heard_ = 0;
}

void NullAudioOutput::stop() {
    // Read before `running_` clears, or the previous `heard_` would be returned.
    heard_ = heardSeconds();
    running_ = false;
}

double NullAudioOutput::heardSeconds() const {
    return running_ ? clock_.monotonicSeconds() - startedAt_ : heard_;
}

}  // namespace clipmoor
