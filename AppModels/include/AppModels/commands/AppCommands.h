#pragma once
// The state behind the app's menu commands: the actions the focused window publishes. A menu item
// is available exactly while its action is published; every window's menus read the one instance.
// Main thread.

#include <memory>
#include <optional>

#include "AppModels/commands/EditorActions.h"
#include "AppModels/library/LibraryActions.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class AppCommands {
  public:
    // The focused window's actions (none when it publishes none); replaces what was published before.
    // `owner` is the publishing window.
    void publish(const void* owner, std::optional<LibraryActions> library,
                 std::optional<EditorActions> editor);
    // A closing window takes its actions back, unless another window has published since.
    void withdraw(const void* owner);

    bool canReload() const { return library_ && library_->reload != nullptr; }
    bool canGoBack() const { return library_ && library_->back != nullptr; }
    bool hasEditor() const { return editor_.has_value(); }
    // The focused editor's history; none without an editor.
    std::shared_ptr<UndoManager> undoManager() const {
        return editor_ ? editor_->undoManager.lock() : nullptr;
    }

    void reload() const;
    void back() const;
    void exportTake() const;
    void togglePlay() const;
    void toggleInspector() const;

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return changed_.observe(std::move(observer));
    }

  private:
    const void* owner_ = nullptr;
    std::optional<LibraryActions> library_;
    std::optional<EditorActions> editor_;
    Observers changed_;
};

}  // namespace clipmoor
