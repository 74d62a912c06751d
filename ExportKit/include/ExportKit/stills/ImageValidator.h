#pragma once
// Holds a written still's facts against its screenshot preset: size, format, alpha, colour model,
// depth and byte limit fail it; a profile other than sRGB and a resolution other than 72 dpi are
// warnings. Never fails itself.

#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/validation/ValidationReport.h"

namespace clipmoor::ImageValidator {

ValidationReport validate(const ImageInfo& info, const ScreenshotPreset& preset);

}  // namespace clipmoor::ImageValidator
