/*
 * Keeps returned bitmaps for reuse by size, up to a set number, under one mutex. take() hands out
 * a spare of exactly the wanted size or makes a new one, and giveBack() or the deleter set by
 * share() returns it. A reused bitmap still holds its old pixels, while a new one is zeroed.
 */
#include "MediaIO/BitmapPool.h"

#include <algorithm>

namespace clipmoor {

Bitmap BitmapPool::take(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(spare_.rbegin(), spare_.rend(), [&](const Bitmap& b) {
            return b.width() == width && b.height() == height;
        });
        if (found != spare_.rend()) {
            Bitmap bitmap = std::move(*found);
            // A reverse iterator's base() lies one element past it, hence the step on before
            // converting.
            spare_.erase(std::next(found).base());
            return bitmap;
        }
    }
    return Bitmap(width, height);
}

void BitmapPool::giveBack(Bitmap bitmap) {
    if (bitmap.empty() || kept_ == 0)
        return;
    Bitmap dropped;  // freed after the lock
    std::lock_guard lock(mutex_);
    if (spare_.size() >= kept_) {
        dropped = std::move(spare_.front());  // the oldest goes: sizes in use now come back more often
        spare_.erase(spare_.begin());
    }
    spare_.push_back(std::move(bitmap));
}

// The weak pointer lets a shared bitmap outlive the pool; it is then simply freed.
std::shared_ptr<const Bitmap> BitmapPool::share(const std::shared_ptr<BitmapPool>& pool, Bitmap bitmap) {
    return std::shared_ptr<const Bitmap>(new Bitmap(std::move(bitmap)),
                                         [weak = std::weak_ptr<BitmapPool>(pool)](const Bitmap* done) {
                                             std::unique_ptr<Bitmap> owned(const_cast<Bitmap*>(done));
                                             if (const auto back = weak.lock())
                                                 back->giveBack(std::move(*owned));
                                         });
}

}  // namespace clipmoor
