/*
 * Gives a plan its caption, card and cursor bitmaps, repainting only what earlier calls did not
 * leave behind. Sprites are matched by their art and the cursor by its size, and a different text
 * setter discards them all. One mutex is held for the whole call, painting included, so concurrent
 * callers wait.
 */
#include "RenderCore/SpriteCache.h"

#include "drawing/Sprites.h"

namespace clipmoor {

namespace {

using Kept = std::vector<std::pair<SpriteArt, Bitmap>>;

// Captions usually keep their order between plans, so the same place is looked at first.
const Bitmap* find(const Kept& kept, const SpriteArt& art, std::size_t guess) {
    if (guess < kept.size() && kept[guess].first == art)
        return &kept[guess].second;
    for (const auto& [keptArt, bitmap] : kept)
        if (keptArt == art)
            return &bitmap;
    return nullptr;
}

}  // namespace

SpriteBitmaps SpriteCache::paint(const Artwork& artwork, const TextSetter& text) {
    std::lock_guard lock(mutex_);
    if (setter_ != &text) {
        sprites_.clear();
        cursor_.reset();
        setter_ = &text;
    }
    Kept painted;
    // An absent sprite yields an empty bitmap, which keeps results aligned with the artwork's
    // indices. Absent and failed ones are not kept, so the count painted so far is the likely
    // place in the old list.
    const auto sprite = [&](const std::optional<Sprite>& wanted) {
        if (!wanted)
            return Bitmap();
        const Bitmap* found = find(sprites_, wanted->art, painted.size());
        Bitmap bitmap = found ? *found : drawing::paintSprite(wanted->art, text);
        if (!bitmap.empty())  // one that could not be painted is tried again next time
            painted.emplace_back(wanted->art, bitmap);
        return bitmap;
    };
    SpriteBitmaps sprites;
    for (const auto& caption : artwork.captions)
        sprites.captions.push_back(sprite(caption));
    for (const auto& card : artwork.cards)
        sprites.cards.push_back(sprite(card));
    if (artwork.cursor) {
        if (!cursor_ || !(cursor_->first == *artwork.cursor))
            cursor_.emplace(*artwork.cursor, drawing::paintCursor(*artwork.cursor));
        sprites.cursor = cursor_->second;
    }
    // Replaced only now, as the lookups above read the old list; sprites this plan did not use are
    // dropped.
    sprites_ = std::move(painted);
    return sprites;
}

}  // namespace clipmoor
