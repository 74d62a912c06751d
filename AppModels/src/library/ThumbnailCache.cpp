#include "AppModels/library/ThumbnailCache.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include "MediaIO/FrameGrabber.h"

namespace clipmoor {
namespace {

std::size_t sizeOf(const Bitmap& image) {
    return static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height());
}

std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

}  // namespace

ThumbnailCache::ThumbnailCache(BlockingPool& pool, std::size_t capacityBytes)
    : pool_(pool), capacity_(capacityBytes) {}

std::string ThumbnailCache::key(const std::filesystem::path& video, double atMs) {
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
    const std::string frameKey = key(video, atMs);
    if (auto kept = cached(frameKey))
        return kept;
    try {
        FrameGrabber grabber(video);
        const double moment = std::isfinite(atMs) && atMs > 0 ? atMs : 0;
        Bitmap picture = grabber.grab(moment, 500, 500).image;
        if (picture.empty())
            return nullptr;
        const double scale = std::min({1.0, static_cast<double>(maxWidth) / picture.width(),
                                       static_cast<double>(maxHeight) / picture.height()});
        const int longest = std::max(picture.width(), picture.height());
        auto made = std::make_shared<const Bitmap>(
            picture.scaledToFit(std::max(1, static_cast<int>(std::floor(longest * scale)))));
        keep(frameKey, made);
        return made;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ThumbnailCache::load(LibraryItem item, ProjectLibrary library, std::function<void(Thumbnail)> done) {
    pool_.run([this, item = std::move(item), library = std::move(library), done = std::move(done)] {
        const ThumbnailSource source = thumbnailSource(item, library);
        done(Thumbnail{image(source.video, source.atMs, cardWidth, cardHeight), source.styled});
    });
}

std::size_t ThumbnailCache::bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

std::shared_ptr<const Bitmap> ThumbnailCache::cached(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
}

void ThumbnailCache::keep(const std::string& key, std::shared_ptr<const Bitmap> image) {
    std::lock_guard guard(lock_);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        bytes_ -= sizeOf(*found->second->second);
        order_.erase(found->second);
        entries_.erase(found);
    }
    bytes_ += sizeOf(*image);
    order_.emplace_front(key, std::move(image));
    entries_[key] = order_.begin();
    // The newest frame always stays, even alone over the bound.
    while (bytes_ > capacity_ && order_.size() > 1) {
        bytes_ -= sizeOf(*order_.back().second);
        entries_.erase(order_.back().first);
        order_.pop_back();
    }
}

}  // namespace clipmoor
