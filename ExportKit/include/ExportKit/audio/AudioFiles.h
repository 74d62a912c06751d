#pragma once
// The user's audio files as the soundtrack uses them: decoded to the mixer's format (interleaved
// stereo float at 48 kHz), described as an AudioSource with their measured loudness, and hashed.
// Files go through MediaFile, so only regular files of known containers are read (a FIFO or a device
// is refused at once). A file is decoded whole for the mix, so audio over 60 minutes is refused;
// describing and measuring stream the file and keep no samples.
// Every function may run on any thread at the same time.

#include <cstddef>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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

// Duration and integrated loudness of the file, measured now; no bars, tempo or loop. Throws what
// `decode` throws.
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

namespace clipmoor {

// The descriptions of the user's audio files (`AudioFiles::source`) remembered under their
// `cacheKey`, so an unchanged file is measured once. Made by the composition root and shared by the
// media tools; at most `capacity` files are kept, the one used longest ago dropped first. A file
// that cannot be examined is measured every time. Safe on any thread; measuring runs outside the lock.
class AudioSourceCache {
  public:
    static constexpr std::size_t defaultCapacity = 256;

    explicit AudioSourceCache(std::size_t capacity = defaultCapacity);

    AudioSource source(const std::filesystem::path& file);
    std::size_t size() const;

  private:
    using Order = std::list<std::string>;  // keys, the most recently used first
    struct Entry {
        AudioSource source;
        Order::iterator place;
    };

    const std::size_t capacity_;
    mutable std::mutex lock_;
    Order order_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace clipmoor
