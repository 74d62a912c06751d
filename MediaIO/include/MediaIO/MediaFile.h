#pragma once
// The one door through which an outside movie or audio file reaches FFmpeg.
//
// FFmpeg treats a path as a URL: "concat:a|b", a playlist that merely carries a .mov name, or a link
// to a device would make it read other files, the network or an endless stream. So the file is
// opened by this process first and accepted only when the open descriptor is a regular file; FFmpeg
// reads that descriptor (named "file:" + the absolute path) with protocols limited to "file", the
// container limited to the formats below, QuickTime external references off, and caps on how much
// is read to find the streams, on picture size and on decoded audio length. An interrupt callback
// stops any blocking read when the stop token is set or the deadline passes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace clipmoor {

struct MediaLimits {
    std::int64_t maxProbeBytes = 32LL << 20;  // read while finding the streams
    std::int64_t maxPixels = 8192LL * 8192;   // of one picture
    double maxAudioSeconds = 4.0 * 3600.0;    // of decoded audio
};

struct MediaOpenOptions {
    MediaLimits limits;
    std::stop_token stop;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Thrown when the caller's stop token ends a read. It is no tool error: whoever asked to stop
// knows why and decides what the agent hears.
struct MediaCancelled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class MediaFile {
  public:
    // Containers accepted, as FFmpeg names its demuxers.
    static constexpr const char* formatWhitelist = "mov,mp4,m4a,mp3,wav,aiff,caf,flac,ogg";

    // Opens and reads the stream headers. Throws ToolError: "not_found" for a missing file,
    // "bad_request" for anything that is not a regular file of an accepted format or breaks a
    // cap, "timeout" after the deadline, "internal" for other FFmpeg failures; MediaCancelled when stopped.
    explicit MediaFile(const std::filesystem::path& path, MediaOpenOptions options = {});
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    AVFormatContext* format() const { return format_; }
    const std::filesystem::path& path() const { return path_; }
    // The last path component, as errors name the file.
    std::string name() const { return path_.filename().string(); }
    const MediaLimits& limits() const { return options_.limits; }
    std::int64_t fileBytes() const { return fileBytes_; }

    // Index of the first stream of the kind (AVMEDIA_TYPE_*), attached pictures left out.
    std::optional<int> firstStream(int mediaType) const;
    AVStream* stream(int index) const;

    // Throws MediaCancelled when the stop token is set, the "timeout" error once the deadline passed;
    // long loops call it between packets.
    void checkInterrupt() const;
    bool interrupted() const noexcept;
    // Turns a negative FFmpeg return into the right error: the interrupt's own error when it
    // stopped the call, else ffmpeg's text for `what`.
    [[noreturn]] void fail(int code, const std::string& what) const;

  private:
    struct Reader;
    void release() noexcept;
    std::filesystem::path path_;
    MediaOpenOptions options_;
    int descriptor_ = -1;
    std::int64_t fileBytes_ = 0;
    Reader* reader_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

}  // namespace clipmoor
