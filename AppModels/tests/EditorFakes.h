#pragma once
// The take editor's model on fakes: media that plans from the document without reading files, a
// player that does what it is told at once, and main-thread and worker queues that the test runs
// by hand, so every step of a load or a rebuild happens when the test says.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppModels/editor/EditorMedia.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppModels/player/Player.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCoreTesting/ManualClock.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// Posted closures wait until the test runs them. Posting is safe from any thread, as the executor
// promises: a real player's feed thread posts here too.
class ManualQueue final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // Runs one closure; false when none waits.
    bool runOne() {
        std::function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty())
                return false;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        return true;
    }
    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return queue_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

class FakePlayer final : public Player {
  public:
    void replaceItem(std::shared_ptr<const PlayerItem> item) override {
        item_ = std::move(item);
        ++replacements;
        timeMs_ = item_ ? std::min(timeMs_, item_->durationMs) : 0;
        observers_.notify();
    }
    bool hasItem() const override { return item_ != nullptr; }
    double currentTimeMs() const override { return timeMs_; }
    PlayerStatus status() const override { return status_; }
    void play() override { setStatus(PlayerStatus::playing); }
    void pause() override { setStatus(PlayerStatus::paused); }
    void seek(double ms, std::function<void()> done) override {
        seeks.push_back(ms);
        timeMs_ = item_ ? std::clamp(ms, 0.0, item_->durationMs) : 0;
        observers_.notify();
        if (done)
            done();
    }
    // The player's own clock moving on (playing, or reaching the end).
    void moveTo(double ms) {
        timeMs_ = ms;
        observers_.notify();
    }
    void setStatus(PlayerStatus status) {
        status_ = status;
        observers_.notify();
    }
    const std::shared_ptr<const PlayerItem>& item() const { return item_; }

    std::vector<double> seeks;
    int replacements = 0;

  private:
    std::shared_ptr<const PlayerItem> item_;
    double timeMs_ = 0;
    PlayerStatus status_ = PlayerStatus::paused;
};

// A library of takes held in memory. render.json is a slot per take: absent (no file), a document,
// or a read error.
class FakeEditorMedia final : public EditorMedia {
  public:
    struct StoredTake {
        LoadedTake take;
        std::optional<RenderDocument> file;
        std::optional<ToolError> readError;
    };

    void addTake(const TakeLog& log, std::optional<RenderDocument> file = std::nullopt) {
        takes[log.takeId] =
            StoredTake{LoadedTake{"demo", log, "/library/demo/takes/" + log.takeId}, std::move(file), {}};
    }

    LoadedTake loadTake(const std::string& takeId) override {
        if (takeId.empty())
            throw ToolError("bad_request", "`take_id` is required.");
        const auto found = takes.find(takeId);
        if (found == takes.end())
            throw ToolError("not_found", "No take " + takeId + " in the library (/library).");
        return found->second.take;
    }
    RenderDocument loadDocument(const LoadedTake& take) override {
        const StoredTake& stored = takes.at(take.log.takeId);
        if (stored.readError)
            throw *stored.readError;
        return stored.file ? *stored.file : RenderDocument::defaultFor(take.log.takeId);
    }
    RenderDocument saveDocument(const LoadedTake& take, const RenderDocument& document) override {
        if (failSave)
            throw ToolError("disk_full", "The disk is full.");
        RenderDocument stamped = document;
        stamped.updatedAt = "saved";
        takes.at(take.log.takeId).file = stamped;
        saves.push_back(document);
        return stamped;
    }
    std::vector<std::string> defaultPresets(const TakeLog&) override {
        return {"app_preview_iphone", "x_16x9", "tiktok_9x16"};
    }
    // One segment over the trim (or the whole take) at normal speed, and the cues the test set.
    RenderPlan previewPlan(const LoadedTake& take, const RenderDocument& document) override {
        if (failPlan)
            throw ToolError("not_found", "The recording cannot be read.");
        planned.push_back(document);
        RenderPlan plan;
        if (segments) {
            plan.timeline.segments = *segments;
        } else {
            const double start = document.trim ? document.trim->startMs : 0;
            const double end = document.trim ? document.trim->endMs : take.log.durationMs;
            plan.timeline.segments = {{start, end, 0, end - start}};
        }
        plan.cues = cues;
        plan.rawZooms = zooms;
        return plan;
    }
    std::shared_ptr<const PlayerItem> playerItem(const LoadedTake&, const RenderPlan& plan) override {
        auto item = std::make_shared<PlayerItem>();
        item->durationMs = plan.durationMs();
        return item;
    }

    // ---- Export: as the studio does it, without media ----
    // Reports half and all of each preset, and stores the exported ids and a scan result in
    // render.json (re-read, as the studio does); a preset in `rejected` comes back "validation_failed".
    std::vector<ExportedFile> exportPresets(const LoadedTake& take, const std::vector<std::string>& presetIds,
                                            const ExportProgress& progress) override {
        StoredTake& stored = takes.at(take.log.takeId);
        lastProgress = progress;
        exportedFrom.push_back(stored.file.value_or(RenderDocument::defaultFor(take.log.takeId)));
        if (failExport)
            throw ToolError("export_failed", "The encoder stopped.");
        std::vector<ExportedFile> files;
        for (const std::string& id : presetIds) {
            progress(id, 0.5);
            progress(id, 1.0);
            ExportedFile file;
            file.preset = id;
            if (rejected.contains(id)) {
                file.error = "validation_failed";
            } else {
                file.url = take.exportsDirectory() / (take.log.takeId + "-" + id + ".mp4");
                if (const ExportPreset* preset = ExportPreset::find(id)) {
                    file.info = MediaInfo{};
                    file.info->width = preset->width;
                    file.info->height = preset->height;
                    file.info->fps = static_cast<double>(preset->fps);
                    file.info->durationSeconds = take.log.durationMs / 1000;
                }
            }
            if (const auto check = flagged.find(id); check != flagged.end())
                file.report.failures.push_back({"check_failed", check->second});
            files.push_back(std::move(file));
        }
        RenderDocument document = exportedFrom.back();
        document.presets = presetIds;
        document.redactAuto = AutoRedact{};
        stored.file = document;
        return files;
    }
    std::vector<MediaStudio::StillFile> makeStills(const MediaStudio::StillRequest& request,
                                                   const LoadedTake&,
                                                   const std::filesystem::path& folder) override {
        stillRequests.push_back(request);
        stillFolders.push_back(folder);
        if (failStills)
            throw ToolError("bad_request", "The take has no frames.");
        std::vector<MediaStudio::StillFile> files;
        for (const ScreenshotPreset& preset : request.presets) {
            MediaStudio::StillFile file;
            file.preset = preset.id;
            file.file = folder / (preset.id + ".png");
            if (const auto check = flagged.find(preset.id); check != flagged.end())
                file.report.failures.push_back({"check_failed", check->second});
            files.push_back(std::move(file));
        }
        return files;
    }
    std::filesystem::path writeReadme(const LoadedTake&, const std::vector<ExportedFile>& videos,
                                      const std::vector<MediaStudio::StillFile>& stills,
                                      const std::filesystem::path& folder) override {
        if (failReadme)
            throw ToolError("conflict",
                            "exports/README.md was not written by Clipmoor; it is left as it is.");
        readmes.push_back({folder, videos.size(), stills.size()});
        return folder / "README.md";
    }
    std::optional<Bitmap> thumbnail(const LoadedTake&, const ScreenshotPreset& preset,
                                    StillComposer::Style style, int maxSize) override {
        thumbnails.emplace_back(preset.id, style);
        if (failThumbnails.contains(preset.id))
            throw ToolError("bad_request", "The take has no frames.");
        if (preset.layout == ScreenshotPreset::Layout::icon)
            return std::nullopt;
        return Bitmap(maxSize / 90, maxSize / 90);
    }
    std::vector<std::string> bundleVideoPresets(const std::string& bundle, const TakeLog& log) override {
        return MediaStudio::bundleVideoPresets(bundle, log);
    }
    std::vector<ScreenshotPreset> bundleStillRequests(const std::string& bundle,
                                                      const FlowTarget& target) override {
        if (failStillSets)
            throw ToolError("internal", "No stills.");
        return MediaStudio::bundleStillRequests(bundle, target, false);
    }

    struct Readme {
        std::filesystem::path folder;
        std::size_t videos = 0;
        std::size_t stills = 0;
    };

    std::map<std::string, StoredTake> takes;
    std::vector<RenderDocument> saves;
    std::vector<RenderDocument> planned;
    std::vector<CaptionCue> cues;
    std::vector<ZoomBlock> zooms;  // the planned zooms, in raw time
    std::optional<std::vector<EditTimeline::Segment>> segments;
    bool failSave = false;
    bool failPlan = false;
    // Export
    std::vector<RenderDocument> exportedFrom;  // render.json as each export read it
    std::vector<MediaStudio::StillRequest> stillRequests;
    std::vector<std::filesystem::path> stillFolders;
    std::vector<Readme> readmes;
    std::vector<std::pair<std::string, StillComposer::Style>> thumbnails;
    ExportProgress lastProgress;
    std::set<std::string> rejected;
    // Presets whose file is kept with this failed check.
    std::map<std::string, std::string> flagged;
    std::set<std::string> failThumbnails;
    bool failExport = false;
    bool failStills = false;
    bool failReadme = false;
    bool failStillSets = false;
};

class RecordingTelemetry final : public Telemetry {
  public:
    void track(const TelemetryEvent& event) override {
        std::lock_guard guard(lock_);
        events.push_back(event);
    }
    std::vector<TelemetryEvent> events;

  private:
    std::mutex lock_;
};

// A take of `durationMs` with steps at the given times; the first has a caption of its own.
inline TakeLog takeLog(const std::string& id, double durationMs, const std::vector<double>& stepTimes = {}) {
    TakeLog log;
    log.takeId = id;
    log.project = "demo";
    log.video = "take.mov";
    log.durationMs = durationMs;
    for (std::size_t n = 0; n < stepTimes.size(); ++n) {
        TakeStep step;
        step.index = static_cast<std::int64_t>(n + 1);
        step.tMs = stepTimes[n];
        if (n == 0)
            step.caption = "Open the app";
        log.steps.push_back(step);
    }
    return log;
}

// One review model with its fakes; the test is the main thread.
struct EditorBench {
    ManualClock clock;
    ManualQueue main;
    ManualQueue worker;
    ManualQueue runner;
    FakeEditorMedia media;
    RecordingTelemetry telemetry;
    TemporaryFolder home{"clipmoor-editor"};
    UserDefaults defaults{home.path() / "defaults.json"};
    ExportServices services{runner, telemetry, defaults};
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::unique_ptr<ReviewModel> model;

    void open(const std::string& takeId = "take-1") {
        model = std::make_unique<ReviewModel>(
            ReviewModel::Dependencies{media, main, worker, clock, player, &services}, takeId);
        model->setUndoManager(undo);
    }
    // Runs the worker and the main queue until both are idle.
    void pump() {
        while (worker.runOne() || main.runOne() || runner.runOne()) {
        }
    }
    // Lets the rebuild's wait pass and everything it starts finish.
    void settle() {
        pump();
        clock.advance(ReviewModel::rebuildDelay);
        pump();
    }
    // A loaded take with its first plan in place.
    void openLoaded(const std::string& takeId = "take-1") {
        open(takeId);
        model->load();
        settle();
    }
};

}  // namespace clipmoor::testing
