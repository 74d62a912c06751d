#pragma once
// The state behind the app's menu commands: the actions the focused window publishes. A menu item
// is available exactly while its action is published; every window's menus read the one instance.
// Main thread.

#include <optional>

#include "AppModels/commands/EditorActions.h"
#include "AppModels/library/LibraryActions.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class AppCommands {
  public:
    // The focused window's actions (none when it publishes none); replaces what was published before.
    void publish(std::optional<LibraryActions> library, std::optional<EditorActions> editor);

    bool canReload() const { return library_ && library_->reload != nullptr; }
    bool canGoBack() const { return library_ && library_->back != nullptr; }
    bool hasEditor() const { return editor_.has_value(); }

    void reload() const;
    void back() const;
    void exportTake() const;
    void togglePlay() const;
    void toggleInspector() const;

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return changed_.observe(std::move(observer));
    }

  private:
    std::optional<LibraryActions> library_;
    std::optional<EditorActions> editor_;
    Observers changed_;
};

}  // namespace clipmoor
