#pragma once
// Planning a take for one export preset: the recording's size as shown and where the screen reacted
// to each tap (both worked out once per take and remembered), the preset's length window among the
// render's presets, then the render plan. The media tools and the export run plan through one
// planner, so what the tools measure of a take is measured once.
//
// Safe to call from several threads: the remembered facts sit under one mutex that is never held
// while sampling or planning.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/process/Blocking.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/studio/LoadedTake.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/PlanZooms.h"
#include "RenderCore/RenderPlan.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

class TakePlanner {
  public:
    // `pool` samples recordings for the result rectangles; `text` sets the plans' text.
    TakePlanner(BlockingPool& pool, std::shared_ptr<const TextSetter> text);

    // The plan of a take for one (resolved) preset, aimed at its length window.
    RenderPlan plan(const LoadedTake& take, const RenderDocument& document, const ExportPreset& preset,
                    const ResolvedAudio& audio);
    // Where the screen reacted to each tap, by step number; computed once per take, never fails.
    ResultRects resultRects(const LoadedTake& take);
    // The recording's size as shown; remembered per take.
    Size sourceSize(const LoadedTake& take);

    // The length window of a preset among the render's presets (closed range of seconds).
    static SecondsRange lengthWindow(const ExportPreset& preset, const std::vector<ExportPreset>& presets,
                                     const std::optional<std::string>& cut, std::optional<double> lengthS);

  private:
    BlockingPool& pool_;
    std::shared_ptr<const TextSetter> text_;
    std::mutex mutex_;
    std::map<std::string, ResultRects> resultCache_;
    std::map<std::string, Size> sizeCache_;
};

}  // namespace clipmoor
