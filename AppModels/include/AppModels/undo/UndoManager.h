#pragma once
// The undo history of one main window: steps registered by models (the take editor's review model),
// each with its target and a handler that undoes it, and the name the Edit menu shows ("Undo Trim").
//
// A handler runs while the manager undoes (or redoes); a step it registers then goes onto the other
// stack, so undo and redo alternate without end. A step registered outside undo or redo is a new
// action and clears the redo stack. Steps of a target that goes away are dropped with removeAll, so
// the menu never offers a step whose model is gone.
//
// Confined to the main thread, like the window that owns it.

#include <functional>
#include <string>
#include <vector>

#include "DemoCore/time/Observers.h"

namespace clipmoor {

class UndoManager {
  public:
    using Handler = std::function<void()>;

    // Files a step for `target` (only compared, never called through).
    void registerUndo(const void* target, Handler handler);
    // Names the step registered last (the undo step, or the redo step while undoing).
    void setActionName(std::string name);

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    bool isUndoing() const { return running_ == Running::undo; }
    bool isRedoing() const { return running_ == Running::redo; }
    // The names of the next steps; empty when there is none or it has no name.
    std::string undoActionName() const;
    std::string redoActionName() const;
    // The Edit menu's texts: "Undo <name>", or "Undo" alone for a step without a name (Redo alike).
    std::string undoMenuTitle() const;
    std::string redoMenuTitle() const;

    // Runs the newest step; nothing without one, or while a step runs.
    void undo();
    void redo();
    // Drops every step of the target from both stacks.
    void removeAll(const void* target);

    // Told after every change of the stacks or of a name.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    struct Step {
        const void* target = nullptr;
        Handler handler;
        std::string name;
    };
    enum class Running { none, undo, redo };

    void run(std::vector<Step>& from, Running running);

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    std::vector<Step>* lastFiled_ = nullptr;
    Running running_ = Running::none;
    Observers observers_;
};

}  // namespace clipmoor
