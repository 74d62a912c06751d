#include "ExportKit/audio/MusicLibrary.h"

#include <regex>
#include <stdexcept>

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/net/HttpClient.h"
#include "DemoCore/net/Sha256.h"
#include "ExportKit/audio/AudioFiles.h"
#include "Identity/AppIdentity.h"
#include "Identity/BundleLayout.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// The pattern admits no slash and no dot except in ".m4a", so the name stays inside the cache
// folder. The length allows for "-", 8 hex digits and ".m4a": id "calm-sea" needs 8 + 1 + 8 + 4 =
// 21 characters, as in "calm-sea-0a1b2c3d.m4a". Without it, id "calm" would match that file too.
bool isCatalogueFileName(const MusicTrack& track) {
    static const std::regex pattern("[a-z0-9]+(-[a-z0-9]+)*-[0-9a-f]{8}\\.m4a");
    return std::regex_match(track.file, pattern) && track.file.starts_with(track.id + "-") &&
           track.file.size() == track.id.size() + 1 + 8 + 4;
}

ToolError failedDownload(const MusicTrack& track, const std::string& description) {
    return ToolError("audio_unavailable",
                     "Could not download the music track \"" + track.title + "\": " + description,
                     ToolError::Advice{.retryable = true});
}

constexpr std::string_view fileScheme = "file://";

// "music/b.m4a?x=1" gives "b.m4a". With no slash, npos + 1 wraps to 0 and the whole path is
// returned.
std::string lastPathComponent(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

MusicLibrary::MusicLibrary(fs::path cache, std::string base, Fetch fetch)
    : cache_(std::move(cache)), base_(std::move(base)), fetch_(std::move(fetch)) {
    // download() appends the file name directly, so the slash is needed. An empty base stays empty
    // because download() reads that as having no server.
    if (!base_.empty() && !base_.ends_with('/'))
        base_ += '/';
    if (!fetch_) {
        // Used only when the caller gave no fetch. The network version captures its own copy of
        // stopped_ rather than this, so the flag lives as long as the function does.
        if (base_.starts_with(fileScheme))
            fetch_ = &shippedFetch;
        else
            fetch_ = [stopped = stopped_](const std::string& url, std::uint64_t maxBytes) {
                return defaultFetch(url, maxBytes, fetchLimits, stopped.get());
            };
    }
}

// The build setting wins, then the Music folder inside an .app bundle. An empty result leaves
// cached tracks usable but makes every download fail.
std::string MusicLibrary::defaultBase() {
    if (*build::musicBase != '\0')
        return build::musicBase;
    const MainBundle bundle = MainBundle::current();
    if (bundle.folder.extension() != ".app")
        return {};
    return folderBase(BundleLayout::resources(bundle.folder) / "Music");
}

std::string MusicLibrary::folderBase(const fs::path& folder) {
    std::string base = std::string(fileScheme) + fs::absolute(folder).lexically_normal().string();
    if (!base.ends_with('/'))
        base += '/';
    return base;
}

std::string MusicLibrary::shippedFetch(const std::string& url, std::uint64_t maxBytes) {
    if (!url.starts_with(fileScheme))
        throw std::invalid_argument("not a file:// address: " + url);
    const fs::path file = url.substr(fileScheme.size());
    const std::string name = file.filename().string();
    // A FIFO or a folder under the name would hang or fail the read: only a regular file is taken.
    if (!fs::is_regular_file(file))
        throw std::runtime_error("the app has no copy of " + name);
    // Checked before reading so that an oversized file is not loaded into memory.
    if (fs::file_size(file) > maxBytes)
        throw std::runtime_error("the app's copy of " + name + " is larger than the catalogue says");
    std::string bytes = readFileContents(file);
    // The file may have grown between the size check and the read, so the bytes actually read are
    // measured too.
    if (bytes.size() > maxBytes)
        throw std::runtime_error("the app's copy of " + name + " is larger than the catalogue says");
    return bytes;
}

std::string MusicLibrary::defaultFetch(const std::string& url, std::uint64_t maxBytes,
                                       const net::FetchLimits& limits, const std::atomic<bool>* cancel) {
    try {
        // A music server may hand its files to a mirror.
        return net::fetchText(url, maxBytes,
                              {.limits = limits, .redirects = net::Redirects::httpsOnly, .cancel = cancel});
    } catch (const net::FetchError& error) {
        // An error with status 0 goes on unchanged for download() to handle. Any other status
        // becomes a ToolError, which download() lets through with its wording.
        if (error.status() == 0)
            throw;
        throw ToolError("audio_unavailable", "The music server answered " + std::to_string(error.status()) +
                                                 " for " + lastPathComponent(url) + ".");
    }
}

// A bad name throws here, before any path is built from it; isCached and download both get their
// paths this way.
fs::path MusicLibrary::fileURL(const MusicTrack& track) const {
    if (!isCatalogueFileName(track))
        throw ToolError("internal", "The music track \"" + track.title + "\" has no valid file name.");
    return cache_ / track.file;
}

// Hashes the whole file on each call, so a damaged or replaced copy counts as not cached and is
// fetched again. A track with an invalid file name still throws.
bool MusicLibrary::isCached(const MusicTrack& track) const {
    try {
        return AudioFiles::sha256(fileURL(track)) == track.sha256;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

// Blocks until the file is there or the download fails. Callers asking for the same id at once
// share one download, and also its exception if it fails.
fs::path MusicLibrary::localURL(const MusicTrack& track) {
    if (isCached(track))
        return fileURL(track);
    std::promise<fs::path> promise;
    {
        std::unique_lock lock(mutex_);
        if (auto running = inFlight_.find(track.id); running != inFlight_.end()) {
            // The future is copied under the lock, so it outlives the map entry that the creator
            // will erase.
            auto result = running->second.result;
            ++running->second.waiters;
            lock.unlock();
            // The creator removes the entry; a waiter only reads the shared result.
            return result.get();
        }
        // Published before the lock is released, so a later caller finds it and waits. The
        // download itself runs unlocked, leaving other tracks free to proceed.
        inFlight_.emplace(track.id, Running{promise.get_future().share(), 0});
    }
    try {
        promise.set_value(download(track));
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
    std::shared_future<fs::path> result;
    {
        // Erased only after the promise is settled, on failure as well as success, so a later call
        // can try again.
        std::lock_guard lock(mutex_);
        result = inFlight_.at(track.id).result;
        inFlight_.erase(track.id);
    }
    return result.get();
}

fs::path MusicLibrary::download(const MusicTrack& track) {
    // Comes first so that an invalid name fails before anything is fetched.
    const fs::path target = fileURL(track);
    if (base_.empty())
        throw failedDownload(track, "this build has no music server");
    if (stopped_->load())
        throw failedDownload(track, "Clipmoor is quitting");
    std::string bytes;
    try {
        // A negative size is taken as 0; cast directly, -1 would become the largest 64-bit limit.
        bytes =
            fetch_(base_ + track.file, static_cast<std::uint64_t>(std::max<std::int64_t>(track.bytes, 0)));
    } catch (const ToolError&) {
        throw;
    } catch (const std::exception& error) {
        throw failedDownload(track, error.what());
    }
    // Checked while the bytes are still in memory, so a wrong file never reaches the cache folder.
    if (sha256Hex(bytes) != track.sha256) {
        throw ToolError("audio_unavailable",
                        "The downloaded file for \"" + track.title +
                            "\" failed its checksum; it was not used. Try again later.",
                        ToolError::Advice{.retryable = true});
    }
    fs::create_directories(cache_);
    writeFileAtomically(target, bytes);
    return target;
}

AudioSource MusicLibrary::source(const MusicTrack& track) {
    return track.audioSource(localURL(track));
}

// Counts callers that joined, not the one downloading; 0 can therefore mean a download without
// waiters or none at all.
int MusicLibrary::waitersFor(const std::string& trackID) const {
    std::lock_guard lock(mutex_);
    const auto running = inFlight_.find(trackID);
    return running == inFlight_.end() ? 0 : running->second.waiters;
}

// A download that has not started its fetch is refused, and the default network fetch gets the
// flag as its cancel signal. shippedFetch and a fetch given by the caller do not receive it.
void MusicLibrary::stop() {
    stopped_->store(true);
}

}  // namespace clipmoor
