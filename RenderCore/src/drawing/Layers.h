#pragma once
// The layers that show what the viewer must notice: touch marks and the pointer on the recording
// (zoomed with it), and the caption and card sprites over the finished frame (never zoomed).

#include <cairo.h>

#include <optional>

#include "MediaIO/Bitmap.h"
#include "RenderCore/FrameRenderer.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor::drawing {

// Touch ripples (iOS) or click rings (Mac) at output time t; `cr` draws in canvas coordinates.
void paintTouches(cairo_t* cr, const RenderPlan& plan, double tMs);
// The pointer sprite with its tip on the pointer's position, shrunk about the tip while pressed.
void paintPointer(cairo_t* cr, const RenderPlan& plan, const Bitmap& sprite, double tMs);
// Active captions fading and rising in and out, then the card at its opacity.
void paintOverlay(Bitmap& canvas, const RenderPlan& plan, const SpriteBitmaps& sprites,
                  const std::optional<CardAt>& card, double tMs);

}  // namespace clipmoor::drawing
