#pragma once
// The texts a render answers with: what the planned cut speeds up, where the camera zooms, which
// captions, cards and audio segments play when, what is hidden and which steps were cut out. Pure
// functions of the reference plan, the render document and the take log; only the removed-ranges
// summary can fail. Numbers read as C printf writes them, always with a point as the decimal separator.

#include <cstdint>
#include <optional>
#include <string>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONValue.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor::RenderSummaries {

JSONValue speed(const RenderPlan& plan);
JSONValue zooms(const RenderPlan& plan);
JSONValue captions(const RenderPlan& plan);
// "silent (...)" or an object with music, clips, loudness and warnings.
JSONValue audio(const RenderPlan& plan, const RenderDocument& document);
std::string audioClipLabel(const AudioPlan::Clip& clip, const RenderDocument& document);
// null when the plan shows no card.
JSONValue cards(const RenderPlan& plan);
// null when the document has no manual regions.
JSONValue redact(const std::optional<std::vector<RedactRegion>>& regions);
std::string redactRegion(const RedactRegion& region);
// One object per removed raw range; throws the removed ranges' errors.
JSONValue remove(const RenderDocument& document, const TakeLog& log);
// Absent when the plan hides no caption.
std::optional<std::string> hiddenCaptionsNote(const RenderPlan& plan);

// The step number (from 1) of a 0-based step index, as text; an index from a hand-edited document
// may be any integer, so the largest one does not overflow.
std::string stepNumber(std::int64_t index);
// Halves away from zero, to 0.1.
double roundTenth(double value);

}  // namespace clipmoor::RenderSummaries
