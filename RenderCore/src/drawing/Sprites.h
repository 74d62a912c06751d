#pragma once
// Paints the sprites a plan measured: caption pills and captions of other looks, cards and the pointer.

#include "MediaIO/Bitmap.h"
#include "RenderCore/Artwork.h"
#include "RenderCore/FrameRenderer.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor::drawing {

// An empty bitmap when the sprite cannot be painted (its text cannot be drawn, no memory).
Bitmap paintSprite(const SpriteArt& art, const TextSetter& text);
// The pointer arrow for a bitmap of `size` (from Artwork::cursorImage).
Bitmap paintCursor(Size size);
// Every sprite of the artwork, by the index of its cue or card.
SpriteBitmaps paintSprites(const Artwork& artwork, const TextSetter& text);

}  // namespace clipmoor::drawing
