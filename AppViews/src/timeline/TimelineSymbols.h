#pragma once
// The few small marks the timeline paints inside its rows (lane symbols, the hidden-caption eye,
// the clip marker's waveform, the playhead's triangle), drawn as paths so a lane paints them in the
// same pass as its blocks.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string_view>

namespace clipmoor::timeline {

// Draws the mark of that name into `box` (a square drawing scaled to fit); an unknown name draws
// nothing.
void paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);

}  // namespace clipmoor::timeline
