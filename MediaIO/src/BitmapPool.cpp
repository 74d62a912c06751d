#include "MediaIO/BitmapPool.h"

namespace clipmoor {

Bitmap BitmapPool::take() {
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    Bitmap bitmap = std::move(spare_.back());
    spare_.pop_back();
    return bitmap;
}

void BitmapPool::giveBack(Bitmap bitmap) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < kept_)
        spare_.push_back(std::move(bitmap));
}

std::shared_ptr<const Bitmap> BitmapPool::share(const std::shared_ptr<BitmapPool>& pool, Bitmap bitmap) {
    return std::shared_ptr<const Bitmap>(new Bitmap(std::move(bitmap)),
                                         [weak = std::weak_ptr<BitmapPool>(pool)](const Bitmap* done) {
                                             std::unique_ptr<Bitmap> owned(const_cast<Bitmap*>(done));
                                             if (const auto back = weak.lock())
                                                 back->giveBack(std::move(*owned));
                                         });
}

}  // namespace clipmoor
