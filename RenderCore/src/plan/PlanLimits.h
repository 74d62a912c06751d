#pragma once
// Refusals of absurd plan inputs, made before any array is sized by them: a take or a cut over four
// hours, times that are not finite numbers, and positions that do not stay finite once normalised.

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/EditTimeline.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor::planlimits {

// The raw duration and every raw time of the log and the document. Throws ToolError "bad_request".
void checkTimes(const TakeLog& log, const RenderDocument& document);
// The point scale, and every position of the log and every hidden box of the document, normalised.
void checkPositions(const TakeLog& log, const RenderDocument& document, const RenderNormalizer& normalize);
// The output length of the cut.
void checkCut(const EditTimeline& timeline);

}  // namespace clipmoor::planlimits
