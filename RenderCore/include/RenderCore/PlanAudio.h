#pragma once
// The plan's soundtrack: the document's music settings and audio entries placed on the output timeline
// of the cut, with the warnings the agent and the editor see. No file work: every file was resolved to
// an AudioSource before planning.

#include <cstdint>
#include <map>
#include <optional>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/EditTimeline.h"
#include "Soundtrack/AudioPlan.h"
#include "Soundtrack/AudioSource.h"

namespace clipmoor {

struct ResolvedAudio {
    // The music's source; none plays no music.
    std::optional<AudioSource> music;
    // The source of each entry of the document's `audio` list, by its position there.
    std::map<std::int64_t, AudioSource> clips;

    bool operator==(const ResolvedAudio&) const = default;
};

// Throws the ToolError of music placement or of an audio entry unchanged; everything else that cannot
// be placed becomes a warning.
AudioPlan planAudio(const TakeLog& log, const RenderDocument& document, const EditTimeline& timeline,
                    const ResolvedAudio& music);

}  // namespace clipmoor
