#pragma once
// The caption step of a plan: step captions (with the document's edits) and free text captions moved
// from raw time onto the output timeline of the cut, each with its look, and timed into cues. What the
// cut does not show gets no caption.

#include <vector>

#include "Captions/CaptionCue.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor {

// No cues when the style turns captions off (nothing else is read then). Throws the ToolError of an
// invalid caption style unchanged.
std::vector<CaptionCue> planCues(const TakeLog& log, const RenderDocument& document,
                                 const EditTimeline& timeline);
std::vector<CaptionSource> planCaptionSources(const TakeLog& log, const RenderDocument& document,
                                              const EditTimeline& timeline);
std::vector<CaptionSpan> planFreeCaptionSpans(const RenderDocument& document, const EditTimeline& timeline);

}  // namespace clipmoor
