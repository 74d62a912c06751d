/*
 * Routes application commands to the closures of whichever owner published last. Publishing
 * replaces both action sets together, and each command looks up its closure when invoked, doing
 * nothing if it is absent.
 */
#include "AppModels/commands/AppCommands.h"

namespace clipmoor {
namespace {

// Calling an empty std::function would throw std::bad_function_call.
void call(const std::function<void()>& action) {
    if (action)
        action();
}

}  // namespace

// A late withdrawal is ignored: if A publishes, then B, A's withdraw leaves B's actions in place.
void AppCommands::withdraw(const void* owner) {
    if (owner == owner_)
        publish(nullptr, std::nullopt, std::nullopt);
}

void AppCommands::publish(const void* owner, std::optional<LibraryActions> library,
                          std::optional<EditorActions> editor) {
    owner_ = owner;
    // Closures cannot be compared: a change is told when what is available changes.
    const bool couldReload = canReload();
    const bool couldGoBack = canGoBack();
    const bool hadEditor = hasEditor();
    // Holding the old manager keeps its address from being reused before the comparison below.
    const std::shared_ptr<UndoManager> undoManagerBefore = undoManager();
    library_ = std::move(library);
    editor_ = std::move(editor);
    // Compared after both sets are stored, so observers read the new state.
    if (couldReload != canReload() || couldGoBack != canGoBack() || hadEditor != hasEditor() ||
        undoManagerBefore != undoManager())
        changed_.notify();
}

void AppCommands::reload() const {
    if (library_)
        call(library_->reload);
}

void AppCommands::back() const {
    if (library_)
        call(library_->back);
}

void AppCommands::exportTake() const {
    if (editor_)
        call(editor_->exportTake);
}

void AppCommands::togglePlay() const {
    if (editor_)
        call(editor_->togglePlay);
}

void AppCommands::toggleInspector() const {
    if (editor_)
        call(editor_->toggleInspector);
}

}  // namespace clipmoor
