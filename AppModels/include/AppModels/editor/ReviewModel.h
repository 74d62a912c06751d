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
// is not installed and `error` says why.
//
// Undo: every change goes through edit(), one step per action in the window's UndoManager (keyed
// repeats less than 1 s apart on the monotonic clock make one step). The model's steps leave the
// manager with it.

#include <cstdint>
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
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "ExportKit/studio/LoadedTake.h"
#include "RenderCore/RenderPlan.h"
#include "Soundtrack/MusicCatalog.h"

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
// Music from the catalogue (none: no music); the levels, fades, loop and ducking stay.
void useMusicTrack(RenderDocument& document, const std::optional<std::string>& trackId);
// The user's own file as music; a relative path changes nothing (it would depend on the app's cwd).
void useMusicFile(RenderDocument& document, const std::filesystem::path& file);
// A clip of the user's file at a raw time; a relative path or a time that is not finite changes nothing.
void addAudio(RenderDocument& document, const std::filesystem::path& file, double atMs);

class ReviewModel {
  public:
    struct Dependencies {
        EditorMedia& media;
        MainExecutor& main;
        // Runs the media calls in order, off the main thread (not the pool the media studio waits on).
        MainExecutor& worker;
        Scheduler& scheduler;
        std::shared_ptr<Player> player;
    };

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
    Player& player() { return *player_; }
    double playheadMs() const { return playheadMs_; }
    bool isPlaying() const { return isPlaying_; }
    const std::optional<TimelineSelection>& selection() const { return selection_; }
    void setSelection(std::optional<TimelineSelection> selection);
    const std::set<std::string>& selectedPresets() const { return selectedPresets_; }
    // The export run and its sheet (the export's own operations come with the export sheet).
    bool exporting() const { return exporting_; }
    void setExporting(bool exporting) { assign(exporting_, exporting); }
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
    // Saves the document when it holds edits not yet written, on the worker; the future is ready once
    // written (at once when nothing was pending). The save's failure lands in the future.
    std::future<void> flushPendingSave();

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
    void edit(const std::string& actionName, const std::optional<std::string>& key, const Change& change);
    void editStyle(const std::string& actionName, const std::optional<std::string>& key,
                   const std::function<void(RenderStyle&)>& change);
    void editCaptionStyle(const std::string& actionName, const std::optional<std::string>& key,
                          const std::function<void(CaptionStyle&)>& change);
    void resetCaptionStyle();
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

    void restore(const RenderDocument& document, const std::string& actionName);
    void registerRestore(const RenderDocument& document, const std::string& actionName);
    void applyLoaded(std::variant<Loaded, std::string> result);
    void startRebuild(std::uint64_t generation, RenderDocument copy, bool save);
    void finishRebuild(std::uint64_t generation, std::variant<Built, std::string> result);
    void install(std::uint64_t generation, Built built);
    void saveOnWorker(RenderDocument document, std::shared_ptr<std::promise<void>> done);
    void setError(std::optional<std::string> error);
    void playerChanged();
    template <class T>
    void assign(T& field, T value) {
        assignChanged(field, std::move(value), observers_);
    }

    EditorMedia& media_;
    MainExecutor& main_;
    MainExecutor& worker_;
    Scheduler& scheduler_;
    std::shared_ptr<Player> player_;
    std::string takeId_;

    std::optional<LoadedTake> take_;
    RenderDocument document_;
    std::shared_ptr<const RenderPlan> plan_;
    std::optional<std::string> error_;
    std::set<std::string> selectedPresets_;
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
