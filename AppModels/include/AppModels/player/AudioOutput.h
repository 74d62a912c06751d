#pragma once
// Where the player's sound goes: a device that pulls interleaved stereo float at 48 kHz from the
// player and says how much of it has been heard. The heard time is the player's clock, so picture
// follows sound. The real backend sits in AppViews (QAudioSink); NullAudioOutput follows the
// monotonic clock without a device (tests, machines without sound).
//
// start and stop are called on the main thread; the source may be called on the device's thread.

#include <cstddef>
#include <functional>
#include <memory>

#include "DemoCore/time/Clock.h"

namespace clipmoor {

class AudioOutput {
  public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    // Fills `frames` stereo frames (silence where there is nothing to play).
    using Source = std::function<void(float* interleaved, std::size_t frames)>;

    virtual ~AudioOutput() = default;
    // Starts pulling from `source`; the heard time counts from 0 again.
    virtual void start(Source source) = 0;
    // Stops pulling; the heard time stays where it was.
    virtual void stop() = 0;
    // Seconds heard since the last start.
    virtual double heardSeconds() const = 0;
};

// Makes the sound output of one player. No two players share one: a player's pause, end and
// destruction stop its output and a play restarts its heard time, which would silence the other
// player and stop its clock.
using MakeAudioOutput = std::function<std::unique_ptr<AudioOutput>()>;

class NullAudioOutput final : public AudioOutput {
  public:
    explicit NullAudioOutput(const Clock& clock) : clock_(clock) {}
    void start(Source source) override;
    void stop() override;
    double heardSeconds() const override;

  private:
    const Clock& clock_;
    bool running_ = false;
    double startedAt_ = 0;
    double heard_ = 0;
};

}  // namespace clipmoor
