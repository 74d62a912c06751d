#pragma once
// Pixels of pictures nobody holds any more, drawn into again: a fresh 1080p picture costs its zeroing
// and its new pages on every frame, often more than drawing it. A picture is lent out shared; its
// pixels come back only when its last holder lets go, so a picture someone still holds is never drawn
// over. Any thread.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "MediaIO/Bitmap.h"

namespace clipmoor {

class BitmapPool {
  public:
    // Keeps at most `kept` spare pictures; more are freed.
    explicit BitmapPool(std::size_t kept) : kept_(kept) {}

    // A picture of the size to draw over: spare pixels of that size when there are any (holding
    // whatever they showed last), else a new transparent one.
    Bitmap take(int width, int height);
    // `bitmap` as a shared picture whose pixels come back to `pool` once the last holder drops it
    // (freed instead when the pool has gone or is full).
    static std::shared_ptr<const Bitmap> share(const std::shared_ptr<BitmapPool>& pool, Bitmap bitmap);
    // Gives pixels back at once (a picture never shared).
    void giveBack(Bitmap bitmap);

  private:
    std::size_t kept_;
    std::mutex mutex_;
    std::vector<Bitmap> spare_;
};

}  // namespace clipmoor
