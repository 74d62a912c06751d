#pragma once
// An audio output that plays another's sound at a fixed level: previews of catalogue tracks play
// at 0.8, under the editor's own preview.

#include <memory>

#include "AppModels/player/AudioOutput.h"

namespace clipmoor {

class ScaledAudioOutput final : public AudioOutput {
  public:
    ScaledAudioOutput(AudioOutput& output, float gain) : output_(output), gain_(gain) {}
    // The same in front of an output of its own.
    ScaledAudioOutput(std::unique_ptr<AudioOutput> owned, float gain)
        : owned_(std::move(owned)), output_(*owned_), gain_(gain) {}

    void start(Source source) override {
        output_.start([source = std::move(source), gain = gain_](float* interleaved, std::size_t frames) {
            source(interleaved, frames);
            for (std::size_t i = 0; i < frames * channels; ++i)
                interleaved[i] *= gain;
        });
    }
    void stop() override { output_.stop(); }
    double heardSeconds() const override { return output_.heardSeconds(); }

  private:
    std::unique_ptr<AudioOutput> owned_;
    AudioOutput& output_;
    float gain_;
};

}  // namespace clipmoor
