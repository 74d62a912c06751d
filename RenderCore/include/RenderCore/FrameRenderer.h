#pragma once
// Draws finished output frames of one render plan. The sprite bitmaps (captions, cards, pointer) are
// painted once when the renderer is made; each frame then hides the private regions of the recording's
// frame, places it in the layout, draws touches and the pointer, frames it over its background, zooms,
// sharpens and dims it, and lays the captions and card over it. Everything a frame shows comes from the
// plan and the output time alone, so frames may be drawn in any order and on many threads at once.

#include <memory>
#include <optional>
#include <vector>

#include "MediaIO/Bitmap.h"
#include "RenderCore/RenderPlan.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

// The plan's sprites as bitmaps, found by the index of their cue or card; an entry is empty when its
// bitmap could not be made, so later sprites keep their index.
struct SpriteBitmaps {
    std::vector<Bitmap> captions;
    std::vector<Bitmap> cards;
    Bitmap cursor;
};

class SpriteCache;

class FrameRenderer {
  public:
    // Paints the plan's sprites with the installed fonts. The plan is copied: the renderer stands alone.
    explicit FrameRenderer(const RenderPlan& plan);
    // Paints them through `text`, which must be able to draw (the pango setter can; a measuring-only
    // setter gives no text sprites).
    FrameRenderer(const RenderPlan& plan, const TextSetter& text);
    // With the installed fonts, taking the sprites an earlier plan painted alike from `sprites`.
    FrameRenderer(const RenderPlan& plan, SpriteCache& sprites);

    // Draws the output frame at output time `tMs` from `source`, the recording's frame upright in
    // premultiplied BGRA (any size; the plan's `sourceSize` is what the layout expects; an empty view
    // draws the frame without the recording). `out` is made the plan's output size. Const and
    // thread-safe: many threads may render at once. Throws std::bad_alloc when memory runs out; `out`
    // is then not a frame to show.
    void render(const ImageView& source, double tMs, Bitmap& out) const;

    const RenderPlan& plan() const { return plan_; }
    const SpriteBitmaps& sprites() const { return sprites_; }

  private:
    FrameRenderer(const RenderPlan& plan, SpriteBitmaps sprites);

    RenderPlan plan_;
    SpriteBitmaps sprites_;
    // The background with the frame's lower parts, when the background is the same on every frame.
    Bitmap backdrop_;
    // The frame's lower parts alone, laid over a background drawn from each frame.
    Bitmap below_;
};

}  // namespace clipmoor
