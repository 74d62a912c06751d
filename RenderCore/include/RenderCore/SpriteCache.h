#pragma once
// Sprite bitmaps kept from the last plan painted, found again by what they show: an editor's next
// plan differs from its last one in a trim, a speed or a zoom far more often than in its captions,
// and painting every caption again costs more than the rest of a rebuild. Only the last plan's
// sprites are kept. Any thread.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "MediaIO/Bitmap.h"
#include "RenderCore/Artwork.h"
#include "RenderCore/FrameRenderer.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

class SpriteCache {
  public:
    // Every sprite of the artwork, by the index of its cue or card: the kept bitmap of a sprite with
    // the same art painted by the same setter, else a newly painted one.
    SpriteBitmaps paint(const Artwork& artwork, const TextSetter& text);

  private:
    std::mutex mutex_;
    // Compared, never used: the kept sprites came from this setter.
    const TextSetter* setter_ = nullptr;
    std::vector<std::pair<SpriteArt, Bitmap>> sprites_;
    std::optional<std::pair<Size, Bitmap>> cursor_;
};

}  // namespace clipmoor
