/*
 * Copies the facts that Stills reports about an image file into an ImageInfo and renders them as a
 * JSON object for output.
 */
#include "ExportKit/stills/ImageInfo.h"

#include <cmath>

#include "MediaIO/Stills.h"

namespace clipmoor {

ImageInfo ImageInfo::read(const std::filesystem::path& file) {
    const StillFacts facts = Stills::facts(file);
    ImageInfo info;
    info.width = facts.width;
    info.height = facts.height;
    info.type = facts.type;
    info.hasAlpha = facts.hasAlpha;
    info.colorModel = facts.colorModel;
    info.profile = facts.profile;
    info.dpi = facts.dpi;
    info.bitsPerComponent = facts.bitsPerComponent;
    info.bytes = facts.bytes;
    return info;
}

JSONValue ImageInfo::json() const {
    JSONValue::Object object;
    object["size"] = JSONValue(std::to_string(width) + "x" + std::to_string(height));
    object["format"] = JSONValue(type == "public.png" ? "png" : "jpeg");
    object["alpha"] = JSONValue(hasAlpha);
    // With a profile the text reads like "RGB (Display P3)", without one just "RGB".
    object["color"] = JSONValue(profile ? colorModel + " (" + *profile + ")" : colorModel);
    // A missing dpi becomes a default JSONValue instead of a made-up number; 71.98 is reported as
    // 72.
    object["dpi"] = dpi ? JSONValue(std::round(*dpi)) : JSONValue();
    object["bytes"] = JSONValue(static_cast<double>(bytes));
    return JSONValue(std::move(object));
}

}  // namespace clipmoor
