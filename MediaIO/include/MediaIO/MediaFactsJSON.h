#pragma once
// The full, unrounded JSON of a probe, as `clipmoor-media-probe` prints it.

#include "DemoCore/json/JSONValue.h"
#include "MediaIO/MediaInfo.h"

namespace clipmoor {

// Keys: "container", "duration_s", "bytes", and "video" / "audio" objects (null when absent).
JSONValue mediaFactsJSON(const MediaFacts& facts);

}  // namespace clipmoor
