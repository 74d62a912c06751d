#pragma once
// The take editor's model on fakes: media that plans from the document without reading files, a
// player that does what it is told at once, and main-thread and worker queues that the test runs
// by hand, so every step of a load or a rebuild happens when the test says.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppModels/editor/EditorMedia.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppModels/player/Player.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCoreTesting/ManualClock.h"

namespace clipmoor::testing {

// Posted closures wait until the test runs them.
class ManualQueue final : public MainExecutor {
  public:
    void post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    // Runs one closure; false when none waits.
    bool runOne() {
        if (queue_.empty())
            return false;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        work();
        return true;
    }
    std::size_t size() const { return queue_.size(); }

  private:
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
        return plan;
    }
    std::shared_ptr<const PlayerItem> playerItem(const LoadedTake&, const RenderPlan& plan) override {
        auto item = std::make_shared<PlayerItem>();
        item->durationMs = plan.durationMs();
        return item;
    }

    std::map<std::string, StoredTake> takes;
    std::vector<RenderDocument> saves;
    std::vector<RenderDocument> planned;
    std::vector<CaptionCue> cues;
    std::optional<std::vector<EditTimeline::Segment>> segments;
    bool failSave = false;
    bool failPlan = false;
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
    FakeEditorMedia media;
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::unique_ptr<ReviewModel> model;

    void open(const std::string& takeId = "take-1") {
        model = std::make_unique<ReviewModel>(ReviewModel::Dependencies{media, main, worker, clock, player},
                                              takeId);
        model->setUndoManager(undo);
    }
    // Runs the worker and the main queue until both are idle.
    void pump() {
        while (worker.runOne() || main.runOne()) {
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
