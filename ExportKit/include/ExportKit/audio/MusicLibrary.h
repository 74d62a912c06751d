#pragma once
// The built-in music's files: fetched from the music server the first time a track is needed,
// checked against the catalogue's SHA-256 before anything is written, kept in a per-user cache
// folder and handed out as local files. A build with no music server takes them, with the same
// checks, from the copies shipped in the app bundle (a "file://" base). Concurrent requests for one track
// share one download; different tracks download in parallel. A cached file is hashed again on every use. All
// members may be called from any thread. `stop` ends the downloads in flight, so that quitting never
// waits on a slow music server.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "DemoCore/net/HttpClient.h"
#include "Soundtrack/AudioSource.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {

class MusicLibrary {
  public:
    // The body of one GET of `url`, at most `maxBytes` long. May throw ToolError (passed on as it
    // is) or any other error (reported as a failed download).
    using Fetch = std::function<std::string(const std::string& url, std::uint64_t maxBytes)>;

    // `base` is the music folder's address (a missing final "/" is added); an empty base means this
    // build has no music server. A missing fetch means `defaultFetch`, or `shippedFetch` for a
    // "file://" base.
    MusicLibrary(std::filesystem::path cache, std::string base, Fetch fetch = {});

    // The build's music server folder; without one, the "file://" address of the music shipped in
    // this process's app bundle (Contents/Resources/Music); empty when neither is there.
    static std::string defaultBase();
    // The "file://" address of a local folder of music files.
    static std::string folderBase(const std::filesystem::path& folder);
    // The bytes of a local file named by a "file://" address: a regular file of at most `maxBytes`.
    static std::string shippedFetch(const std::string& url, std::uint64_t maxBytes);
    // DemoCore's HTTP client: https only (http only to a loopback address), TLS verified,
    // redirects to https only, bounded in time, the body capped. A status outside 2xx is the
    // "music server answered" error.
    static constexpr net::FetchLimits fetchLimits{.connectTimeout = std::chrono::seconds(15),
                                                  .totalTimeout = std::chrono::minutes(2)};
    // `cancel`, when given, ends the transfer once it is set.
    static std::string defaultFetch(const std::string& url, std::uint64_t maxBytes,
                                    const net::FetchLimits& limits = fetchLimits,
                                    const std::atomic<bool>* cancel = nullptr);

    const std::filesystem::path& cache() const { return cache_; }
    const std::string& base() const { return base_; }

    // Where the track's file is kept, whether or not it is there. Throws ToolError "internal" for a
    // catalogue file name that is not "<id>-<8 hex digits>.m4a".
    std::filesystem::path fileURL(const MusicTrack& track) const;
    // The file is there and its SHA-256 is the catalogue's.
    bool isCached(const MusicTrack& track) const;
    // The verified cached file, downloading it first when needed.
    std::filesystem::path localURL(const MusicTrack& track);
    // One fetch, check and atomic write; callers use localURL, which runs one per track at a time.
    std::filesystem::path download(const MusicTrack& track);
    // localURL, as the audio plan sees the track.
    AudioSource source(const MusicTrack& track);

    // How many callers wait on the running download of the track (0 when none runs).
    int waitersFor(const std::string& trackID) const;

    // The app quits: the default fetch's transfers in flight end at once and no new download starts;
    // their callers get "audio_unavailable". Cached files are still handed out.
    void stop();

  private:
    struct Running {
        std::shared_future<std::filesystem::path> result;
        int waiters = 0;
    };

    std::filesystem::path cache_;
    std::string base_;
    Fetch fetch_;
    // Set by stop; the default fetch holds it as its transfers' cancel flag.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    mutable std::mutex mutex_;
    std::map<std::string, Running> inFlight_;
};

}  // namespace clipmoor
