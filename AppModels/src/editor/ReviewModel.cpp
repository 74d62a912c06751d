#include "AppModels/editor/ReviewModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

namespace {

// Player times are kept on a 1/600 s grid, as seeks are asked for.
double onSeekGrid(double ms) {
    return std::round(ms * 0.6) / 0.6;
}

// Under this the player counts as standing at the start: a new plan opens at its poster frame.
constexpr double atStartMs = 50;
// togglePlay at most this close to the end plays again from the start.
constexpr double nearEndMs = 50;

std::string hintOfCurrentException() {
    return ToolError::fromCurrentException().hint;
}

}  // namespace

ReviewModel::ReviewModel(Dependencies dependencies, std::string takeId)
    : media_(dependencies.media),
      main_(dependencies.main),
      worker_(dependencies.worker),
      scheduler_(dependencies.scheduler),
      exports_(dependencies.exports),
      player_(std::move(dependencies.player)),
      takeId_(std::move(takeId)) {
    document_.takeId = takeId_;
}

ReviewModel::~ReviewModel() {
    // Edits of the last moments before Back, close or quit are written all the same; the worker
    // outlives the model (quit waits for it).
    flushPendingSave();
    if (const auto undoManager = undoManager_.lock())
        undoManager->removeAll(this);
}

void ReviewModel::setSelection(std::optional<TimelineSelection> selection) {
    assign(selection_, std::move(selection));
}

void ReviewModel::setUndoManager(std::weak_ptr<UndoManager> undoManager) {
    undoManager_ = std::move(undoManager);
}

void ReviewModel::setError(std::optional<std::string> error) {
    assign(error_, std::move(error));
}

// ---- Loading ----

void ReviewModel::load() {
    if (!playerSubscription_)
        playerSubscription_ =
            player_->observe(lifetime_.guard([](ReviewModel& self) { self.playerChanged(); }));
    worker_.post([&media = media_, &main = main_, id = takeId_, weak = lifetime_.weak()] {
        std::variant<Loaded, std::string> result;
        try {
            Loaded loaded;
            loaded.take = media.loadTake(id);
            loaded.document = media.loadDocument(loaded.take);
            loaded.defaultPresets = media.defaultPresets(loaded.take.log);
            result = std::move(loaded);
        } catch (...) {
            result = hintOfCurrentException();
        }
        main.post([weak, result = std::move(result)]() mutable {
            if (ReviewModel* self = weak.lock())
                self->applyLoaded(std::move(result));
        });
    });
}

void ReviewModel::applyLoaded(std::variant<Loaded, std::string> result) {
    if (auto* failure = std::get_if<std::string>(&result)) {
        // A render.json that cannot be read is reported, never replaced by a default at the next save.
        setError(std::move(*failure));
        return;
    }
    Loaded& loaded = std::get<Loaded>(result);
    take_ = std::move(loaded.take);
    document_ = std::move(loaded.document);
    if (document_.presets.empty())
        document_.presets = loaded.defaultPresets;  // in memory only, until the first saving rebuild
    selectedPresets_ = std::set<std::string>(document_.presets.begin(), document_.presets.end());
    saved_ = document_;
    observers_.notify();
    rebuild(false);
}

// ---- Rebuilding ----

void ReviewModel::retry() {
    if (take_)
        rebuild(false);
    else
        load();
}

void ReviewModel::rebuild(bool save) {
    const std::uint64_t generation = ++generation_;
    assign(rebuildPending_, true);
    scheduler_.after(rebuildDelay, lifetime_.guard([generation, save](ReviewModel& self) {
        self.startRebuild(generation, save);
    }));
}

void ReviewModel::startRebuild(std::uint64_t generation, bool save) {
    if (generation != generation_)
        return;  // a newer call superseded this one during its wait
    if (!take_) {
        assign(rebuildPending_, false);
        return;
    }
    // The document as it is now, not as it was when the wait began: what an export run stored in
    // the meantime (its presets) is written along with the edit instead of being written over.
    RenderDocument copy = document_;
    if (save)
        saved_ = copy;
    worker_.post([&media = media_, &main = main_, take = *take_, copy = std::move(copy), save, generation,
                  weak = lifetime_.weak()] {
        std::variant<Built, std::string> result;
        bool saveFailed = false;
        try {
            if (save) {
                saveFailed = true;
                media.saveDocument(take, copy);
                saveFailed = false;
            }
            Built built;
            built.plan = std::make_shared<const RenderPlan>(media.previewPlan(take, copy));
            built.item = media.playerItem(take, *built.plan);
            result = std::move(built);
        } catch (...) {
            result = hintOfCurrentException();
        }
        main.post([weak, generation, saveFailed, result = std::move(result)]() mutable {
            ReviewModel* self = weak.lock();
            if (self == nullptr)
                return;
            if (saveFailed)
                self->saved_.reset();  // still unsaved: the next save or the teardown writes it
            self->finishRebuild(generation, std::move(result));
        });
    });
}

void ReviewModel::finishRebuild(std::uint64_t generation, std::variant<Built, std::string> result) {
    if (auto* failure = std::get_if<std::string>(&result)) {
        // The previous plan and player item stay.
        setError(std::move(*failure));
        if (generation == generation_)
            assign(rebuildPending_, false);
        return;
    }
    if (generation != generation_)
        return;  // superseded by now: the player is left alone
    install(generation, std::move(std::get<Built>(result)));
}

void ReviewModel::install(std::uint64_t generation, Built built) {
    double atMs = player_->currentTimeMs();
    if (!player_->hasItem() || !(atMs >= atStartMs)) {
        const auto& cues = built.plan->cues;
        const double poster =
            std::min(built.plan->durationMs() / 3, 900 + (cues.empty() ? 0 : cues.front().startMs));
        atMs = onSeekGrid(poster);
    }
    player_->replaceItem(built.item);
    player_->seek(atMs, lifetime_.guard([generation, plan = std::move(built.plan)](ReviewModel& self) {
        self.plan_ = plan;
        self.error_.reset();
        if (generation == self.generation_)
            self.rebuildPending_ = false;
        self.observers_.notify();
    }));
}

std::future<void> ReviewModel::flushPendingSave() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    if (!take_ || (saved_ && *saved_ == document_)) {
        done->set_value();
        return future;
    }
    saved_ = document_;
    worker_.post(
        [&media = media_, &main = main_, take = *take_, document = document_, done, weak = lifetime_.weak()] {
            try {
                media.saveDocument(take, document);
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
                // Still unsaved: the next save or the teardown writes it.
                main.post([weak] {
                    if (ReviewModel* self = weak.lock())
                        self->saved_.reset();
                });
            }
        });
    return future;
}

// ---- Derived values ----

std::vector<ZoomBlock> ReviewModel::zooms() const {
    if (document_.zooms)
        return *document_.zooms;
    return plan_ ? plan_->rawZooms : std::vector<ZoomBlock>{};
}

std::pair<double, double> ReviewModel::trimRange() const {
    if (document_.trim)
        return {document_.trim->startMs, document_.trim->endMs};
    return {0, rawDurationMs()};
}

double ReviewModel::rawPlayheadMs() const {
    return plan_ ? plan_->timeline.rawMs(playheadMs_) : 0;
}

// ---- Playback ----

void ReviewModel::playerChanged() {
    const double ms = player_->currentTimeMs();
    assign(playheadMs_, ms > 0 ? ms : 0.0);
    assign(isPlaying_, player_->status() != PlayerStatus::paused);
}

void ReviewModel::togglePlay() {
    if (isPlaying_) {
        player_->pause();
        return;
    }
    // Before the first plan there is nothing to play; a player asked anyway would start by itself
    // whenever a plan came.
    if (!plan_)
        return;
    if (playheadMs_ >= plan_->durationMs() - nearEndMs)
        seekToMs(0);
    player_->play();
}

void ReviewModel::seekToMs(double ms) {
    if (!std::isfinite(ms))
        return;
    const double upper = plan_ ? plan_->durationMs() : 0;
    const double target = std::clamp(ms, 0.0, std::max(0.0, upper));
    assign(playheadMs_, target);
    player_->seek(target);
}

void ReviewModel::seekToRawMs(double rawMs) {
    if (!plan_ || !std::isfinite(rawMs))
        return;
    const EditTimeline& timeline = plan_->timeline;
    if (const auto out = timeline.outMs(rawMs)) {
        seekToMs(*out);
        return;
    }
    for (const auto& segment : timeline.segments)
        if (segment.rawStartMs >= rawMs) {
            seekToMs(segment.outStartMs);
            return;
        }
    seekToMs(timeline.durationMs());
}

// ---- Edits with undo ----

void ReviewModel::edit(const std::string& actionName, const std::optional<std::string>& key,
                       const Change& change) {
    // Without a take nothing would ever be saved, and a load would replace the document.
    if (!take_)
        return;
    RenderDocument copy = document_;
    change(copy);
    if (copy == document_)
        return;
    // Monotonic: a wall clock set back or forward neither joins nor splits a drag.
    const double now = scheduler_.monotonicSeconds();
    const bool continues =
        key && lastEdit_ && lastEdit_->key == *key && now - lastEdit_->atSeconds < coalesceSeconds;
    if (!continues)
        registerRestore(document_, actionName);
    if (key)
        lastEdit_ = LastEdit{*key, now};
    else
        lastEdit_.reset();
    document_ = std::move(copy);
    observers_.notify();
    rebuild(true);
}

void ReviewModel::registerRestore(const RenderDocument& document, const std::string& actionName) {
    const auto undoManager = undoManager_.lock();
    if (!undoManager)
        return;
    undoManager->registerUndo(this, lifetime_.guard([document, actionName](ReviewModel& self) {
        self.restore(document, actionName);
    }));
    undoManager->setActionName(actionName);
}

void ReviewModel::restore(const RenderDocument& document, const std::string& actionName) {
    registerRestore(document_, actionName);
    lastEdit_.reset();
    document_ = document;
    observers_.notify();
    rebuild(true);
}

}  // namespace clipmoor
