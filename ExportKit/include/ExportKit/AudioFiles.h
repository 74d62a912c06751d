#pragma once
// The user's audio files as the soundtrack uses them: decoded to the mixer's format (interleaved
// stereo float at 48 kHz), described as an AudioSource with their measured loudness, and hashed.
// Files go through MediaFile, so only regular files of known containers are read (a FIFO or a device
// is refused at once). A file is decoded whole for the mix, so audio over 60 minutes is refused;
// describing and measuring stream the file and keep no samples.
// Every function may run on any thread at the same time.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/MediaFile.h"
#include "Soundtrack/AudioSource.h"
#include "Soundtrack/LoudnessMeter.h"

namespace clipmoor::AudioFiles {

inline constexpr double maxMinutes = 60;

// The whole first audio track. Throws `unreadable` (code "audio_unavailable") for every failure but
// a stop, which stays MediaCancelled.
std::vector<float> decode(const std::filesystem::path& file, const MediaOpenOptions& options = {});

// Duration and integrated loudness of the file; no bars, tempo or loop. Remembered for the life of
// the process under `cacheKey`, so an unchanged file is measured once. Throws what `decode` throws.
AudioSource source(const std::filesystem::path& file);

// None when the file cannot be decoded or holds no samples.
std::optional<LoudnessMeter::Result> loudness(const std::filesystem::path& file);

// 64 lower-case hex digits; throws std::filesystem::filesystem_error when the file is missing, is
// not a regular file, or cannot be read.
std::string sha256(const std::filesystem::path& file);

// "<path>|<size>|<modification time in seconds>", none when the file cannot be examined.
std::optional<std::string> cacheKey(const std::filesystem::path& file);

// The "audio_unavailable" error naming the file and why it could not be read.
ToolError unreadable(const std::filesystem::path& file, const std::string& reason);

}  // namespace clipmoor::AudioFiles
