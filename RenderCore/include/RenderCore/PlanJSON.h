#pragma once
// The plan as JSON for people and scripts (the `clipmoor-plan` command): every field with full
// precision, sprite frames rather than bitmaps, the cut findings, and on request the camera state of
// every output frame. Also the readers of the facts a caller measured before planning.

#include <string_view>

#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONValue.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/PlanZooms.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {

JSONValue planJSON(const RenderPlan& plan, const TakeLog& log, bool cameraPerFrame);

// {"music": source, "clips": {"<entry index>": source}}, a source being {"url", "duration_ms", and
// optionally "lufs", "downbeats_ms", "bpm", "loop": [start, end], "clean_ending"}. Throws ToolError
// "bad_request" naming the key that does not fit.
ResolvedAudio resolvedAudioFromJSON(const JSONValue& value);
// {"<step index>": [x, y, width, height]}, normalised. Throws ToolError "bad_request".
ResultRects resultRectsFromJSON(const JSONValue& value);

}  // namespace clipmoor
