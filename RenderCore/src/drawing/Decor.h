#pragma once
// What surrounds a decorated recording: the background and the device, window or plain frame. Canvas
// coordinates: output pixels, origin top left.

#include "MediaIO/Bitmap.h"
#include "RenderCore/Background.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor::drawing {

// Paints the whole canvas with the background. `source` is the redacted recording frame, used only by
// the blurred kind.
void paintBackground(Bitmap& canvas, const Background::Kind& kind, const ImageView& source);
// Whether the background is the same on every frame.
bool isFixed(const Background::Kind& kind);

// The parts of the frame beneath the content: shadow, and for a device its side buttons, body, bezel
// ring and the black backing the content sits on.
void paintFrameBelow(Bitmap& canvas, FrameStyle style, const RenderLayout& layout);
// The parts over the content: a device's camera island or a window's hairline border.
void paintFrameAbove(Bitmap& canvas, FrameStyle style, const RenderLayout& layout);

}  // namespace clipmoor::drawing
