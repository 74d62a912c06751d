#pragma once
// Reads a movie's facts. Frames are counted from the compressed packets; nothing is decoded.
// Blocking: callers run it on their blocking-work pool. Holds no state; probes may run at once.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "MediaIO/MediaFile.h"
#include "MediaIO/MediaInfo.h"

namespace clipmoor {

namespace MediaProbe {

// The facts of any accepted movie or audio file. Errors as MediaFile's.
MediaFacts facts(const std::filesystem::path& file, MediaOpenOptions options = {});

// The MediaInfo of a movie; a file without a video track fails with ToolError "not_found"
// "<file name> has no video track.".
MediaInfo probe(const std::filesystem::path& file, MediaOpenOptions options = {});

// The number of samples (packets) of a video track, read without decoding.
std::int64_t countFrames(MediaFile& file, int stream);

// The samples that the stream's packets carry: one per video packet; for audio the audio frames
// presented (priming and padding that the file marks as skipped are not counted). Reads the file
// from the start; other streams are skipped.
std::int64_t countSamples(MediaFile& file, int stream);

// The samples of the file's first audio track as countSamples counts them; none without audio.
std::optional<std::int64_t> audioSampleCount(const std::filesystem::path& file,
                                             MediaOpenOptions options = {});

// A four-character code, most significant byte first, as text with blanks trimmed ("aac " gives
// "aac"); the decimal number when a byte is not ASCII.
std::string fourCC(std::uint32_t code);

}  // namespace MediaProbe

}  // namespace clipmoor
