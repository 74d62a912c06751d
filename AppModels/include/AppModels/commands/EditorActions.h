#pragma once
// What a focused take editor offers the app's Take and Edit menus. The editor publishes them when it is
// focused; until then the items are unavailable.

#include <functional>
#include <memory>

#include "AppModels/undo/UndoManager.h"

namespace clipmoor {

struct EditorActions {
    std::function<void()> exportTake;
    std::function<void()> toggleInspector;
    std::function<void()> togglePlay;
    // The editor's history, which the Edit menu's Undo and Redo run while the editor is focused. Weak:
    // the menus must not keep a closed editor's steps (and the model they edit) alive.
    std::weak_ptr<UndoManager> undoManager;
};

}  // namespace clipmoor
