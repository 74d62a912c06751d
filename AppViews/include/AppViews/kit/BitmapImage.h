#pragma once
// Media bitmaps shown by Qt. A `Bitmap` holds premultiplied BGRA, which is Qt's ARGB32 premultiplied on a
// little-endian machine, so a view over its pixels needs no conversion.

#include <QImage>

#include "MediaIO/Bitmap.h"

namespace clipmoor::kit {

// A picture of its own: the model may replace or reuse the bitmap at any time after this returns.
inline QImage imageCopy(const Bitmap& bitmap) {
    return QImage(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.stride()),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

}  // namespace clipmoor::kit
