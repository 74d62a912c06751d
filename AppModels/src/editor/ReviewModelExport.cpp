// The export side of the review model: the ticked presets and stills, the ready-made sets, the still
// previews, and the run itself (videos, stills, README) on the export runner.

#include <algorithm>
#include <exception>
#include <utility>

#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

namespace {

std::string bundleName(ExportSet set) {
    return set == ExportSet::appStore ? "app_store" : "launch";
}

}  // namespace

std::vector<ScreenshotPreset> ReviewModel::stillPresets() const {
    std::vector<ScreenshotPreset> presets;
    if (!take_)
        return presets;
    for (const ScreenshotPreset& preset : ScreenshotPreset::all())
        if (preset.group != ScreenshotPreset::Group::appStore || preset.fits(take_->log.target))
            presets.push_back(preset);
    return presets;
}

void ReviewModel::selectSet(ExportSet set) {
    if (!take_)
        return;
    const std::string bundle = bundleName(set);
    std::set<std::string> presets = selectedPresets_;
    for (const std::string& id : media_.bundleVideoPresets(bundle, take_->log))
        presets.insert(id);
    std::set<std::string> stills = selectedStills_;
    try {
        for (const ScreenshotPreset& preset : media_.bundleStillRequests(bundle, take_->log.target))
            stills.insert(preset.id);
    } catch (...) {
        // A set whose stills cannot be listed still adds its videos.
    }
    assign(selectedPresets_, std::move(presets));
    assign(selectedStills_, std::move(stills));
}

void ReviewModel::setPreset(const std::string& presetId, bool on) {
    std::set<std::string> presets = selectedPresets_;
    on ? (void)presets.insert(presetId) : (void)presets.erase(presetId);
    assign(selectedPresets_, std::move(presets));
}

void ReviewModel::setStill(const std::string& presetId, bool on) {
    std::set<std::string> stills = selectedStills_;
    on ? (void)stills.insert(presetId) : (void)stills.erase(presetId);
    assign(selectedStills_, std::move(stills));
}

void ReviewModel::clearExportSelection() {
    assign(selectedPresets_, {});
    assign(selectedStills_, {});
}

// ---- Still previews ----

void ReviewModel::setStillStyle(StillComposer::Style style) {
    assign(stillStyle_, style);
    stillPreviews_.clear();
    observers_.notify();
    ++previewGeneration_;
    previewsLoading_ = false;
    loadStillPreviews();
}

void ReviewModel::loadStillPreviews() {
    if (!take_)
        return;
    if (previewsLoading_)
        return;  // the load under way renders what is missing
    previewsLoading_ = true;
    loadPreviewFrom(stillPresets(), 0, previewGeneration_);
}

// One preview at a time: the next is asked for once the last one is back, each in the style chosen
// by then. Overlapping loads skip what another has already stored.
void ReviewModel::loadPreviewFrom(std::vector<ScreenshotPreset> presets, std::size_t next,
                                  std::uint64_t generation) {
    while (next < presets.size() && stillPreviews_.contains(presets[next].id))
        ++next;
    if (next >= presets.size() || !take_) {
        previewsLoading_ = false;
        return;
    }
    const ScreenshotPreset preset = presets[next];
    worker_.post([&media = media_, &main = main_, take = *take_, preset, style = stillStyle_,
                  presets = std::move(presets), next, generation, weak = lifetime_.weak()]() mutable {
        std::optional<Bitmap> image;
        try {
            image = media.thumbnail(take, preset, style, stillPreviewSize);
        } catch (...) {
            // No preview for this preset; the others go on.
        }
        main.post([weak, id = preset.id, image = std::move(image), presets = std::move(presets), next,
                   generation]() mutable {
            ReviewModel* self = weak.lock();
            if (self == nullptr || generation != self->previewGeneration_)
                return;
            if (image) {
                self->stillPreviews_[id] = std::move(*image);
                self->observers_.notify();
            }
            self->loadPreviewFrom(std::move(presets), next + 1, generation);
        });
    });
}

// ---- The run ----

void ReviewModel::runExport() {
    if (!take_ || exporting_ || exports_ == nullptr)
        return;
    std::vector<std::string> videoIds;
    for (const ExportPreset& preset : ExportPreset::all())
        if (selectedPresets_.contains(preset.id))
            videoIds.push_back(preset.id);
    MediaStudio::StillRequest stills;
    for (const ScreenshotPreset& preset : ScreenshotPreset::all())
        if (selectedStills_.contains(preset.id))
            stills.presets.push_back(preset);
    stills.style = stillStyle_;
    if (videoIds.empty() && stills.presets.empty())
        return;
    adoptRunPresets(videoIds);
    assign(exporting_, true);
    assign(exportProgress_, {});

    // Videos are planned from render.json: edits not yet written (the rebuild's wait, a failed save)
    // are written first, and a save that fails ends the run.
    std::shared_future<void> saved = flushPendingSave().share();
    auto finish = [&main = main_, weak = lifetime_.weak()](ExportOutcome outcome) {
        main.post([weak, outcome = std::move(outcome)]() mutable {
            if (ReviewModel* self = weak.lock())
                self->finishExport(std::move(outcome));
        });
    };
    auto progress = [&main = main_, weak = lifetime_.weak()](const std::string& preset, double fraction) {
        main.post([weak, preset, fraction] {
            if (ReviewModel* self = weak.lock()) {
                std::map<std::string, double> next = self->exportProgress_;
                next[preset] = fraction;
                self->assign(self->exportProgress_, std::move(next));
            }
        });
    };
    auto run = [&media = media_, take = *take_, videoIds, stills = std::move(stills), progress, finish] {
        ExportOutcome outcome;
        outcome.videoIds = videoIds;
        try {
            outcome.videos = videoIds.empty() ? std::vector<ExportedFile>{}
                                              : media.exportPresets(take, videoIds, progress);
            outcome.stills = stills.presets.empty()
                                 ? std::vector<MediaStudio::StillFile>{}
                                 : media.makeStills(stills, take, take.exportsDirectory() / "screenshots");
            outcome.readme =
                media.writeReadme(take, *outcome.videos, *outcome.stills, take.exportsDirectory());
        } catch (...) {
            outcome.error = ToolError::fromCurrentException();
            finish(std::move(outcome));
            return;
        }
        try {
            outcome.stored = media.loadDocument(take);
        } catch (...) {
            // The files are written; the document in memory keeps its presets.
        }
        finish(std::move(outcome));
    };
    worker_.post([saved, &runner = exports_->runner, run = std::move(run), finish, videoIds]() mutable {
        try {
            saved.get();  // the save ran before this on the same worker
        } catch (...) {
            ExportOutcome outcome;
            outcome.videoIds = videoIds;
            outcome.error = ToolError::fromCurrentException();
            finish(std::move(outcome));
            return;
        }
        runner.post(std::move(run));
    });
}

void ReviewModel::finishExport(ExportOutcome outcome) {
    if (outcome.videos)
        exported_ = std::move(*outcome.videos);
    if (outcome.stills)
        exportedStills_ = std::move(*outcome.stills);
    if (outcome.readme)
        readme_ = std::move(outcome.readme);
    if (outcome.error) {
        error_ = outcome.error->hint;
    } else {
        if (outcome.stored)
            adoptStoredExport(*outcome.stored);
        error_.reset();
    }
    trackExport(outcome.videoIds, exported_, outcome.error);
    exporting_ = false;
    observers_.notify();
}

// The run adds its presets to render.json as it starts, on the export runner. The document learns
// them here, before any later save can write it (no undo step), and so does the save the flush or a
// waiting rebuild makes: an edit during the run writes them along instead of the older list.
void ReviewModel::adoptRunPresets(const std::vector<std::string>& videoIds) {
    const auto add = [&](std::vector<std::string>& presets) {
        for (const std::string& id : videoIds)
            if (std::find(presets.begin(), presets.end(), id) == presets.end())
                presets.push_back(id);
    };
    add(document_.presets);
    // The run itself gives render.json these ids: a document unchanged but for them is not owed a save.
    if (saved_)
        add(saved_->presets);
}

// The run stored the exported presets and the scan result in render.json. Only those two are taken
// over: edits made while it ran stay in memory, and a saving rebuild still pending restarts from the
// merged document so it does not write the old presets back.
void ReviewModel::adoptStoredExport(const RenderDocument& stored) {
    const bool unsaved = !saved_ || *saved_ != document_;
    document_.presets = stored.presets;
    document_.redactAuto = stored.redactAuto;
    if (saved_) {
        saved_->presets = stored.presets;
        saved_->redactAuto = stored.redactAuto;
    }
    if (unsaved && rebuildPending_)
        rebuild(true);
}

void ReviewModel::trackExport(const std::vector<std::string>& videoIds,
                              const std::vector<ExportedFile>& videos,
                              const std::optional<ToolError>& error) {
    const bool isFirst = error ? false : TelemetryState::markFirst("export_ok", exports_->defaults);
    for (const std::string& id : videoIds) {
        const bool rejected =
            !error && std::any_of(videos.begin(), videos.end(), [&](const ExportedFile& file) {
                return file.preset == id && file.error == "validation_failed";
            });
        std::optional<std::string> code;
        if (error)
            code = error->code;
        TelemetryEvent event = TelemetryEvent::exportEvent(id, !error, rejected, isFirst, code);
        event.properties["source"] = "app";
        exports_->telemetry.track(event);
    }
}

}  // namespace clipmoor
