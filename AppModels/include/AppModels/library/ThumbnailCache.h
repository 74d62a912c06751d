#pragma once
// The take cards' frames, made from their videos on the blocking pool and kept in memory. The cache
// is bounded in bytes and drops the frames used longest ago first, so scrolling through a large
// library does not keep every frame ever shown.
//
// A frame is known by its video's path, the whole milliseconds of its moment and the video's
// modification time: a rewritten video gets a new frame. A frame that cannot be made is not
// remembered, so the next request tries again. Requests are not coalesced. Safe from any thread;
// work still queued on the pool keeps the kept frames alive, so the cache may go first.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "AppModels/library/ThumbnailSource.h"
#include "DemoCore/process/Blocking.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor {

class ThumbnailCache {
  public:
    // The cards ask for frames no larger than this.
    static constexpr int cardWidth = 640;
    static constexpr int cardHeight = 400;

    explicit ThumbnailCache(BlockingPool& pool, std::size_t capacityBytes = 256u << 20);

    // The frame's key: "<path>@<whole ms>@<modification time in seconds>" (0 when the time cannot
    // be read); a moment that is not finite or out of range counts as 0.
    static std::string key(const std::filesystem::path& video, double atMs);

    // The frame, made now when it is not kept (blocking: call it on a worker); none when it cannot
    // be made. Within half a second of the moment, upright, fitted inside maxWidth × maxHeight.
    std::shared_ptr<const Bitmap> image(const std::filesystem::path& video, double atMs, int maxWidth,
                                        int maxHeight);

    // The card's frame: the source is chosen and the frame made on the pool; `done` runs there with
    // the result (the caller posts it to its own thread).
    struct Thumbnail {
        std::shared_ptr<const Bitmap> image;
        bool styled = false;
    };
    void load(LibraryItem item, ProjectLibrary library, std::function<void(Thumbnail)> done);

    std::size_t bytes() const;

  private:
    struct Store {
        std::size_t capacity = 0;
        std::mutex lock;
        // Most recently used first.
        std::list<std::pair<std::string, std::shared_ptr<const Bitmap>>> order;
        std::unordered_map<std::string,
                           std::list<std::pair<std::string, std::shared_ptr<const Bitmap>>>::iterator>
            entries;
        std::size_t bytes = 0;

        std::shared_ptr<const Bitmap> cached(const std::string& key);
        void keep(const std::string& key, std::shared_ptr<const Bitmap> image);
    };
    static std::shared_ptr<const Bitmap> imageIn(Store& store, const std::filesystem::path& video,
                                                 double atMs, int maxWidth, int maxHeight);

    BlockingPool& pool_;
    std::shared_ptr<Store> store_;
};

}  // namespace clipmoor
