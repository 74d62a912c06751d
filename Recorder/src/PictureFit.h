#pragma once
// Scaling window pictures: an area average (each target pixel the mean of the source area it
// covers), and fitting a picture into a fixed frame with black bars.

#include "X11Desktop/BGRAFrame.h"

namespace clipmoor {

// `source` scaled to width × height by area average into `target` (resized to fit).
void areaAverage(const BGRAFrame& source, BGRAFrame& target, int width, int height);

// `source` into `target` of width × height: unscaled at the top left when it fits exactly or needs
// only padding to the size, otherwise scaled down (or up) to fit, centred, over black.
void fitInto(const BGRAFrame& source, BGRAFrame& target, int width, int height);

}  // namespace clipmoor
