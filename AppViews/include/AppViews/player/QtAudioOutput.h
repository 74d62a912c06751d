#pragma once
// The player's sound on the desktop's default output through Qt Multimedia's QAudioSink (48 kHz
// stereo float, pulled from the player). The heard time is what the sink has processed less what
// still waits in its buffer. Without an output device it keeps time like NullAudioOutput.
//
// Made and used on the main thread (the sink's thread).

#include <QAudioSink>
#include <QIODevice>
#include <memory>

#include "AppModels/player/AudioOutput.h"

namespace clipmoor {

class QtAudioOutput final : public AudioOutput {
  public:
    explicit QtAudioOutput(const Clock& clock);
    ~QtAudioOutput() override;

    void start(Source source) override;
    void stop() override;
    double heardSeconds() const override;
    // Whether sound reaches a device (false: the clock alone).
    bool hasDevice() const { return sink_ != nullptr; }

  private:
    class Pull;

    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<Pull> pull_;
    NullAudioOutput fallback_;
    double heardAtStop_ = 0;
    bool running_ = false;
};

}  // namespace clipmoor
