/*
 * Keeps undo and redo steps on two stacks and runs them one at a time. What a handler registers
 * while it runs becomes the opposite step, so undoing fills the redo stack and redoing fills the
 * undo stack. An action name belongs to the step filed last, so it has to be set after
 * registering. Observers are notified when steps or names change and when a run ends.
 */
#include "AppModels/undo/UndoManager.h"

#include <algorithm>
#include <utility>

namespace clipmoor {

namespace {

std::string menuTitle(const char* verb, const std::string& name) {
    return name.empty() ? std::string(verb) : std::string(verb) + " " + name;
}

}  // namespace

void UndoManager::registerUndo(const void* target, Handler handler) {
    std::vector<Step>& stack = running_ == Running::undo ? redoStack_ : undoStack_;
    // A fresh edit makes the redo steps stale. During a redo they stay, so the remaining ones can
    // still be run.
    if (running_ == Running::none)
        redoStack_.clear();
    stack.push_back(Step{target, std::move(handler), {}});
    lastFiled_ = &stack;
    observers_.notify();
}

void UndoManager::setActionName(std::string name) {
    if (lastFiled_ == nullptr || lastFiled_->empty())
        return;
    lastFiled_->back().name = std::move(name);
    observers_.notify();
}

std::string UndoManager::undoActionName() const {
    return undoStack_.empty() ? "" : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
    return redoStack_.empty() ? "" : redoStack_.back().name;
}

std::string UndoManager::undoMenuTitle() const {
    return menuTitle("Undo", undoActionName());
}

std::string UndoManager::redoMenuTitle() const {
    return menuTitle("Redo", redoActionName());
}

void UndoManager::undo() {
    run(undoStack_, Running::undo);
}

void UndoManager::redo() {
    run(redoStack_, Running::redo);
}

void UndoManager::run(std::vector<Step>& from, Running running) {
    // A handler that calls undo or redo itself has no effect, as running_ is already set.
    if (from.empty() || running_ != Running::none)
        return;
    // The step leaves its stack before the handler runs, because the handler may register steps or
    // remove its target's and so change the stacks.
    Step step = std::move(from.back());
    from.pop_back();
    running_ = running;
    // Without this, a handler that names its action but registers nothing would rename an older
    // step.
    lastFiled_ = nullptr;
    try {
        step.handler();
    } catch (...) {
        // Left set, running_ would block every later undo and redo. The step that threw is not put
        // back.
        running_ = Running::none;
        observers_.notify();
        throw;
    }
    running_ = Running::none;
    observers_.notify();
}

void UndoManager::removeAll(const void* target) {
    const auto ofTarget = [target](const Step& step) { return step.target == target; };
    // The step filed last may be among those erased, and a later name must not land on the one
    // below it.
    lastFiled_ = nullptr;
    const auto removed = std::erase_if(undoStack_, ofTarget) + std::erase_if(redoStack_, ofTarget);
    if (removed > 0)
        observers_.notify();
}

}  // namespace clipmoor
