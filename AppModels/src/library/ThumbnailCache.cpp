/*
 * Makes small pictures of video frames and keeps the recently used ones in memory up to a byte
 * limit. A request forms a key from the video and the moment, looks in the store, and on a miss
 * grabs, scales and stores the frame. The store pairs a list in order of use with a map from key
 * to list position, both under one lock. It is shared with the pool tasks that load starts, so it
 * outlives the cache for as long as one of them runs.
 */
#include "AppModels/library/ThumbnailCache.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include "MediaIO/FrameGrabber.h"

namespace clipmoor {
namespace {

// Counts whole rows including their padding. keep adds and subtracts by this same measure, which
// keeps the total in balance.
std::size_t sizeOf(const Bitmap& image) {
    return static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height());
}

std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    // A whole number gets a decimal part, so 12 reads "12.0", while 1e+20 already has its exponent
    // and stays.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

}  // namespace

ThumbnailCache::ThumbnailCache(BlockingPool& pool, std::size_t capacityBytes)
    : pool_(pool), store_(std::make_shared<Store>()) {
    store_->capacity = capacityBytes;
}

// The modification time is part of the key, so a rewritten video misses its old frames, which then
// age out of the store. Moments are cut to whole milliseconds: 1500.2 and 1500.9 share one frame.
std::string ThumbnailCache::key(const std::filesystem::path& video, double atMs) {
    // Converting a double outside the range of long long is undefined, so such values and NaN
    // count as 0.
    const long long whole =
        std::isfinite(atMs) && std::fabs(atMs) < 9.0e18 ? static_cast<long long>(atMs) : 0;
    double modified = 0;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(video, error);
    if (!error) {
        const auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
        modified = std::chrono::duration<double>(since).count();
    }
    return video.string() + "@" + std::to_string(whole) + "@" + shortest(modified);
}

std::shared_ptr<const Bitmap> ThumbnailCache::image(const std::filesystem::path& video, double atMs,
                                                    int maxWidth, int maxHeight) {
    return imageIn(*store_, video, atMs, maxWidth, maxHeight);
}

// Failures return null and are not stored, so the next request tries again. The store is not
// locked while a frame is made. Two threads may thus both make the same one, and keep then
// replaces the first.
std::shared_ptr<const Bitmap> ThumbnailCache::imageIn(Store& store, const std::filesystem::path& video,
                                                      double atMs, int maxWidth, int maxHeight) {
    const std::string frameKey = key(video, atMs);
    if (auto kept = store.cached(frameKey))
        return kept;
    try {
        FrameGrabber grabber(video);
        const double moment = std::isfinite(atMs) && atMs > 0 ? atMs : 0;
        Bitmap picture = grabber.grab(moment, 500, 500).image;
        if (picture.empty())
            return nullptr;
        // The tighter side decides and 1.0 prevents enlarging. For 1600 by 800 into 400 by 400 the
        // factors are 0.25 and 0.5, so the longest side becomes 400.
        const double scale = std::min({1.0, static_cast<double>(maxWidth) / picture.width(),
                                       static_cast<double>(maxHeight) / picture.height()});
        const int longest = std::max(picture.width(), picture.height());
        // At least one pixel, since rounding down could otherwise reach 0.
        auto made = std::make_shared<const Bitmap>(
            picture.scaledToFit(std::max(1, static_cast<int>(std::floor(longest * scale)))));
        store.keep(frameKey, made);
        return made;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// done is called from the pool's task, not on the caller's thread, and receives a null image when
// no frame could be made.
void ThumbnailCache::load(LibraryItem item, ProjectLibrary library, std::function<void(Thumbnail)> done) {
    pool_.run([store = store_, item = std::move(item), library = std::move(library), done = std::move(done)] {
        const ThumbnailSource source = thumbnailSource(item, library);
        done(Thumbnail{imageIn(*store, source.video, source.atMs, cardWidth, cardHeight), source.styled});
    });
}

std::size_t ThumbnailCache::bytes() const {
    std::lock_guard guard(store_->lock);
    return store_->bytes;
}

std::shared_ptr<const Bitmap> ThumbnailCache::Store::cached(const std::string& key) {
    std::lock_guard guard(lock);
    const auto found = entries.find(key);
    if (found == entries.end())
        return nullptr;
    // Moves the entry to the front as the most recently used. splice keeps list iterators valid,
    // so the map needs no update.
    order.splice(order.begin(), order, found->second);
    return found->second->second;
}

void ThumbnailCache::Store::keep(const std::string& key, std::shared_ptr<const Bitmap> image) {
    std::lock_guard guard(lock);
    if (const auto found = entries.find(key); found != entries.end()) {
        // The replaced picture's bytes leave the total before the new ones are added, or the total
        // would grow with each replacement.
        bytes -= sizeOf(*found->second->second);
        order.erase(found->second);
        entries.erase(found);
    }
    bytes += sizeOf(*image);
    order.emplace_front(key, std::move(image));
    entries[key] = order.begin();
    // The newest frame always stays, even alone over the bound.
    while (bytes > capacity && order.size() > 1) {
        // The back holds the least recently used frame. With a capacity of 100, two frames of 40
        // and a new one of 40 make 120, so one goes and 80 remain.
        bytes -= sizeOf(*order.back().second);
        // The map entry goes first, because its key is read from the list node that pop_back
        // destroys.
        entries.erase(order.back().first);
        order.pop_back();
    }
}

}  // namespace clipmoor
