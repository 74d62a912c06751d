#pragma once
// The model of one take open in the take editor: the take as loaded, its render document as the
// user edits it, the plan the player shows, the last error, the playhead and the timeline selection.
//
// Threads: confined to the main thread. Media calls (load, save, plan, composition) run in order on
// the editor worker and come back through the MainExecutor under the model's Lifetime, so a closed
// editor is never called back. A rebuild waits 0.25 s on the Scheduler; a newer rebuild supersedes
// it (a generation number), so a burst of edits makes one save and one plan.
//
// Saves: a document edited but not yet saved is saved when the model goes away (Back, close, quit)
// or on flushPendingSave(). A render.json that exists but cannot be read is never replaced: the take
// is not installed and `error` says why (naming the file). Until a take is installed the model is
// read-only: edits change nothing, so none looks applied and is then lost.
//
// Undo: every change goes through edit(), one step per action in the window's UndoManager (keyed
// repeats less than 1 s apart on the monotonic clock make one step). The model's steps leave the
// manager with it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AppModels/editor/EditorMedia.h"
#include "AppModels/player/Player.h"
#include "AppModels/undo/UndoManager.h"
#include "Captions/CaptionLook.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "ExportKit/studio/LoadedTake.h"
#include "Identity/UserDefaults.h"
#include "RenderCore/RenderPlan.h"
#include "Soundtrack/MusicCatalog.h"
#include "Telemetry/InstallState.h"
#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

// The item selected on the editor's timeline: a zoom block or a speed segment by id, or a step's
// caption by index.
struct TimelineSelection {
    enum class Kind { zoom, speed, caption };
    Kind kind = Kind::zoom;
    std::string id;         // zoom and speed
    std::int64_t step = 0;  // caption

    static TimelineSelection zoom(std::string id) { return {Kind::zoom, std::move(id), 0}; }
    static TimelineSelection speed(std::string id) { return {Kind::speed, std::move(id), 0}; }
    static TimelineSelection caption(std::int64_t step) { return {Kind::caption, {}, step}; }
    bool operator==(const TimelineSelection&) const = default;
};

// Changes of a document that the editor's views apply through ReviewModel::edit.
// The caption edit of a step: a text equal to the step's own caption stores none; hidden false
// stores none; an edit left with neither text nor hidden flag is removed.
void setCaption(RenderDocument& document, const TakeStep& step, const std::optional<std::string>& text,
                std::optional<bool> hidden);
// The steps whose caption reads differently between two override lists (a step's first override
// counts): what a view redraws after a caption edit.
std::set<std::int64_t> changedCaptionSteps(const std::vector<CaptionEdit>& before,
                                           const std::vector<CaptionEdit>& now);
// Music from the catalogue (none: no music); the levels, fades, loop and ducking stay.
void useMusicTrack(RenderDocument& document, const std::optional<std::string>& trackId);
// The user's own file as music; a relative path changes nothing (it would depend on the app's cwd).
void useMusicFile(RenderDocument& document, const std::filesystem::path& file);
// A clip of the user's file at a raw time; a relative path or a time that is not finite changes nothing.
void addAudio(RenderDocument& document, const std::filesystem::path& file, double atMs);

// The ready-made export sets ("app_store" and "launch" towards the media studio).
enum class ExportSet { appStore, launchKit };

// What an export run needs beyond the editor's media: the app-wide export runner (a thread of its own,
// joined at quit, so rebuilds and previews go on while a take exports), and telemetry with the user
// defaults that keep its first-time markers.
struct ExportServices {
    MainExecutor& runner;
    Telemetry& telemetry;
    UserDefaults& defaults;
};

class ReviewModel {
  public:
    struct Dependencies {
        EditorMedia& media;
        MainExecutor& main;
        // Runs the media calls in order, off the main thread (not the pool the media studio waits on).
        MainExecutor& worker;
        Scheduler& scheduler;
        std::shared_ptr<Player> player;
        // None: the editor cannot export (runExport() does nothing).
        ExportServices* exports = nullptr;
    };
    // Longer side of a still preview, in pixels.
    static constexpr int stillPreviewSize = 360;

    static constexpr std::chrono::milliseconds rebuildDelay{250};
    static constexpr double coalesceSeconds = 1.0;

    ReviewModel(Dependencies dependencies, std::string takeId);
    // Saves an unsaved document (on the worker) and drops the model's undo steps.
    ~ReviewModel();
    ReviewModel(const ReviewModel&) = delete;
    ReviewModel& operator=(const ReviewModel&) = delete;

    // ---- State ----
    const std::string& takeId() const { return takeId_; }
    const std::optional<LoadedTake>& take() const { return take_; }
    const RenderDocument& document() const { return document_; }
    const std::shared_ptr<const RenderPlan>& plan() const { return plan_; }
    const std::optional<std::string>& error() const { return error_; }
    // A take is installed: edits, the timeline and export apply to it. False while loading and after
    // a failed load (a damaged document, a take gone), when the editor's controls are off.
    bool editable() const { return take_.has_value(); }
    Player& player() { return *player_; }
    double playheadMs() const { return playheadMs_; }
    bool isPlaying() const { return isPlaying_; }
    const std::optional<TimelineSelection>& selection() const { return selection_; }
    void setSelection(std::optional<TimelineSelection> selection);
    const std::set<std::string>& selectedPresets() const { return selectedPresets_; }
    const std::set<std::string>& selectedStills() const { return selectedStills_; }
    StillComposer::Style stillStyle() const { return stillStyle_; }
    const std::map<std::string, Bitmap>& stillPreviews() const { return stillPreviews_; }
    // The export run: true from its start to its end, on success and failure alike.
    bool exporting() const { return exporting_; }
    void setExporting(bool exporting) { assign(exporting_, exporting); }
    // Per video preset, the share written by the latest run (emptied when the next run starts).
    const std::map<std::string, double>& exportProgress() const { return exportProgress_; }
    // The last completed video and still phases, and the README of the last run that completed.
    const std::vector<ExportedFile>& exported() const { return exported_; }
    const std::vector<MediaStudio::StillFile>& exportedStills() const { return exportedStills_; }
    const std::optional<std::filesystem::path>& readme() const { return readme_; }
    bool showingExportSheet() const { return showingExportSheet_; }
    void setShowingExportSheet(bool showing) { assign(showingExportSheet_, showing); }
    // Whether a rebuild is waiting or running.
    bool rebuilding() const { return rebuildPending_; }

    // The window's undo manager; edits register nothing without one.
    void setUndoManager(std::weak_ptr<UndoManager> undoManager);

    // Told on the main thread after any change of the state above.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

    // ---- Loading and rebuilding ----
    // Loads the take and its document on the worker, then starts a rebuild without saving.
    void load();
    // A rebuild of the plan 0.25 s after the last call, saving render.json first when `save`.
    void rebuild(bool save);
    // "Try Again": the take loaded anew when none is installed (its file may read again by now),
    // else a rebuild without saving.
    void retry();
    // Saves the document when it holds edits not yet written, on the worker; the future is ready once
    // written (at once when nothing was pending). The save's failure lands in the future.
    std::future<void> flushPendingSave();

    // ---- Export selection and run ----
    // Every launch and social still, and the App Store stills that fit the take's target; none
    // before the take has loaded.
    std::vector<ScreenshotPreset> stillPresets() const;
    // Adds the set's videos and stills to the selection (what was ticked stays ticked).
    void selectSet(ExportSet set);
    void setPreset(const std::string& presetId, bool on);
    void setStill(const std::string& presetId, bool on);
    void clearExportSelection();
    // Empties the previews (also for the same style) and renders them again in that style.
    void setStillStyle(StillComposer::Style style);
    // Renders the missing previews one after another on the worker.
    void loadStillPreviews();
    // Videos, then stills into exports/screenshots, then README.md, on the export runner; pending
    // edits are saved first, and the run's video presets join the document's list as it starts (the
    // run stores them too). Does nothing while a run is active or when nothing known is ticked.
    // Failures land in `error`.
    void runExport();

    // ---- Derived values ----
    std::vector<ZoomBlock> zooms() const;
    std::pair<double, double> trimRange() const;
    double rawPlayheadMs() const;
    double rawDurationMs() const { return take_ ? take_->log.durationMs : 0; }

    // ---- Playback ----
    void togglePlay();
    void seekToMs(double ms);
    void seekToRawMs(double rawMs);

    // ---- Edits with undo ----
    using Change = std::function<void(RenderDocument&)>;
    // Does nothing while no take is installed (see editable()).
    void edit(const std::string& actionName, const std::optional<std::string>& key, const Change& change);
    void editStyle(const std::string& actionName, const std::optional<std::string>& key,
                   const std::function<void(RenderStyle&)>& change);
    void editCaptionStyle(const std::string& actionName, const std::optional<std::string>& key,
                          const std::function<void(CaptionStyle&)>& change);
    void resetCaptionStyle();
    // The Look section's controls (tags from CaptionLookForm's tables). Preset, position and size
    // store nothing for their defaults; the weight is always stored. Colours are stored as hex; each
    // drag of a colour is one undo step.
    void setCaptionPreset(const std::string& tag);
    void setCaptionPosition(const std::string& tag);
    void setCaptionSize(const std::string& tag);
    void setCaptionWeight(const std::string& tag);
    void setCaptionTextColor(const CaptionColor& color);
    void setCaptionBackground(bool on);
    void setCaptionBackgroundColor(const CaptionColor& color);
    // The title card (or with `end` the end card); see the card rules in the source.
    void setCard(bool end, const std::optional<std::string>& title,
                 const std::optional<std::string>& subtitle);

    // ---- Timeline edits ----
    std::string captionText(const TakeStep& step) const;
    bool isCaptionHidden(const TakeStep& step) const;
    bool isSlowMo(const TakeStep& step) const;
    void setCaptionText(const TakeStep& step, const std::string& text);
    void setSlowMo(const TakeStep& step, bool on);
    void setSpeed(const std::string& segmentId, double rate);
    void removeSpeedSegment(const std::string& segmentId);
    std::optional<SpeedSegment> addSpeedSegment(double fromMs, double toMs, double rate);
    void setTrim(std::optional<double> startMs, std::optional<double> endMs);
    void resetTrim();
    void useAutomaticZooms();
    void setSmartPacing(bool on);

    // ---- Sound edits ----
    std::optional<MusicTrack> musicTrack() const;
    double startMs(const AudioClip& clip) const;
    void editMusic(const std::string& actionName, const std::optional<std::string>& key, double value,
                   const std::function<void(MusicSettings&, double)>& change);
    void editMusicFlag(const std::string& actionName, const std::optional<std::string>& key, bool value,
                       const std::function<void(MusicSettings&, bool)>& change);
    void setMusicVolume(double factor);
    void setFadeIn(double seconds);
    void setFadeOut(double seconds);
    void setAutomaticFadeOut(bool on);
    void setLoop(bool on);
    void setDucking(double decibels);
    void chooseMusicTrack(const std::optional<std::string>& trackId, const std::string& actionName);
    void removeAudio(std::int64_t position);

  private:
    struct LastEdit {
        std::string key;
        double atSeconds = 0;  // monotonic
    };
    struct Loaded {
        LoadedTake take;
        RenderDocument document;
        std::vector<std::string> defaultPresets;
    };
    struct Built {
        std::shared_ptr<const RenderPlan> plan;
        std::shared_ptr<const PlayerItem> item;
    };
    // What an export run made, phase by phase, up to its failure.
    struct ExportOutcome {
        std::vector<std::string> videoIds;
        std::optional<std::vector<ExportedFile>> videos;
        std::optional<std::vector<MediaStudio::StillFile>> stills;
        std::optional<std::filesystem::path> readme;
        std::optional<RenderDocument> stored;
        std::optional<ToolError> error;
    };

    void restore(const RenderDocument& document, const std::string& actionName);
    void registerRestore(const RenderDocument& document, const std::string& actionName);
    void applyLoaded(std::variant<Loaded, std::string> result);
    void startRebuild(std::uint64_t generation, bool save);
    void finishRebuild(std::uint64_t generation, std::variant<Built, std::string> result);
    void install(std::uint64_t generation, Built built);
    void saveOnWorker(RenderDocument document, std::shared_ptr<std::promise<void>> done);
    void setError(std::optional<std::string> error);
    void loadPreviewFrom(std::vector<ScreenshotPreset> presets, std::size_t next, std::uint64_t generation);
    void finishExport(ExportOutcome outcome);
    void adoptRunPresets(const std::vector<std::string>& videoIds);
    void adoptStoredExport(const RenderDocument& stored);
    void trackExport(const std::vector<std::string>& videoIds, const std::vector<ExportedFile>& videos,
                     const std::optional<ToolError>& error);
    void playerChanged();
    template <class T>
    void assign(T& field, T value) {
        assignChanged(field, std::move(value), observers_);
    }

    EditorMedia& media_;
    MainExecutor& main_;
    MainExecutor& worker_;
    Scheduler& scheduler_;
    ExportServices* exports_;
    std::shared_ptr<Player> player_;
    std::string takeId_;

    std::optional<LoadedTake> take_;
    RenderDocument document_;
    std::shared_ptr<const RenderPlan> plan_;
    std::optional<std::string> error_;
    std::set<std::string> selectedPresets_;
    std::set<std::string> selectedStills_;
    StillComposer::Style stillStyle_ = StillComposer::Style::raw;
    std::map<std::string, Bitmap> stillPreviews_;
    // One preview load at a time; a style change starts a new one and the old one stops at its next
    // step (its picture, in the old style, is dropped).
    std::uint64_t previewGeneration_ = 0;
    bool previewsLoading_ = false;
    std::map<std::string, double> exportProgress_;
    std::vector<ExportedFile> exported_;
    std::vector<MediaStudio::StillFile> exportedStills_;
    std::optional<std::filesystem::path> readme_;
    double playheadMs_ = 0;
    bool isPlaying_ = false;
    std::optional<TimelineSelection> selection_;
    bool exporting_ = false;
    bool showingExportSheet_ = false;

    std::weak_ptr<UndoManager> undoManager_;
    std::optional<LastEdit> lastEdit_;
    std::uint64_t generation_ = 0;
    bool rebuildPending_ = false;
    // The document render.json holds or is being given; edits beyond it are unsaved.
    std::optional<RenderDocument> saved_;
    Observers::Subscription playerSubscription_;
    Observers observers_;
    Lifetime<ReviewModel> lifetime_{this};
};

}  // namespace clipmoor
