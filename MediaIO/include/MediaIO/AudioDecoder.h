#pragma once
// Decodes the first audio track of a file to interleaved stereo 32-bit float at 48 kHz: mono is
// duplicated to both sides, more channels are mixed down, other rates resampled (the resampler is
// flushed at the end, so no tail is lost). NaN and infinite samples become 0. A decoding error
// fails the decoder; a short result is never reported as complete.
// Blocking; one decoder belongs to one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "MediaIO/MediaFile.h"

namespace clipmoor {

class AudioDecoder {
  public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    // Throws MediaFile's errors, and ToolError "bad_request" "<file name> has no audio track.".
    explicit AudioDecoder(const std::filesystem::path& file, MediaOpenOptions options = {});
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Appends the next run of samples (left, right per frame) to `samples`; false once the file is
    // used up and nothing was appended. Throws ToolError "bad_request" "Decoding failed: …", or
    // "bad_request" when the decoded length passes the cap of MediaLimits.
    bool read(std::vector<float>& samples);

    // The whole track at once.
    static std::vector<float> decode(const std::filesystem::path& file, MediaOpenOptions options = {});

    int sourceSampleRate() const;
    int sourceChannels() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace clipmoor
