#pragma once
// The sound settings of a render document checked and turned into decoded sources before a take is
// planned: the background music (a catalogue track from the music cache, or the user's own file) and
// the audio entries (voice-over and sound files). Also the editor's preview plan, which resolves the
// same sources but shows the picture without them when they fail.
//
// A user's path must be absolute once a leading "~" is expanded: a relative path would depend on
// whatever folder the app was started in. Only regular files are read (a FIFO would block the call).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/geometry/Geometry.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/studio/UserPaths.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/PlanZooms.h"
#include "RenderCore/RenderPlan.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

// Throws ToolError "bad_request" (or the catalogue's unknown-track error) for music settings that
// cannot play.
void checkMusic(const std::optional<MusicSettings>& music);

// The music, then each audio entry, then each free caption; the first problem throws ToolError
// "bad_request". Files are not looked at here.
void checkSoundAndTexts(const RenderDocument& document, const TakeLog& log);

// The decoded sources of the document's music and audio entries, one after the other (the user's
// own files described through `sources`); the first failure throws and nothing partial is returned.
ResolvedAudio resolveAudio(const RenderDocument& document, MusicLibrary& music, AudioSourceCache& sources,
                           const std::filesystem::path& home);

// The length window the editor's preview aims at: the presets' common range, cut to the band of
// one second around a target length when that leaves a range.
std::optional<SecondsRange> previewLengthWindow(const std::vector<ExportPreset>& presets,
                                                std::optional<double> lengthS);

// What the preview needs that is measured elsewhere: the recording's size and where each tap's
// result showed.
struct PreviewInputs {
    Size videoSize;
    ResultRects resultRects;
    std::filesystem::path home;
};

// The editor's plan: 720 × 1280 (or 1280 × 720 for a recording not higher than wide), 30 fps,
// decorated, one cut for all of the document's presets. Audio that cannot be resolved is left out.
RenderPlan previewPlan(const TakeLog& log, const RenderDocument& document, const PreviewInputs& inputs,
                       MusicLibrary& music, AudioSourceCache& sources, const TextSetter& text);

}  // namespace clipmoor
