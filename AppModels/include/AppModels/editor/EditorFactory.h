#pragma once
// Makes the review model of a take the main window opens, with a player and sound output of its own,
// the app's editor media, worker and export services, and the window's undo manager. The composition
// root builds one factory; the window's navigation calls make() when a take is opened.

#include <memory>
#include <string>

#include "AppModels/editor/EditorMedia.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppModels/player/AudioOutput.h"
#include "AppModels/undo/UndoManager.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class EditorFactory {
  public:
    struct Dependencies {
        EditorMedia& media;
        MainExecutor& main;
        MainExecutor& worker;
        Scheduler& scheduler;
        // Called once per player: the preview's, and the raw take sheet's movie (TakeEditorPages).
        MakeAudioOutput makeAudio;
        // The app's export runner, telemetry and defaults; none: the editor cannot export.
        ExportServices* exports = nullptr;
    };

    explicit EditorFactory(Dependencies dependencies) : d_(dependencies) {}

    // Starts nothing: the editor view calls load() when it is shown.
    std::unique_ptr<ReviewModel> make(const std::string& takeId,
                                      std::weak_ptr<UndoManager> undoManager) const;

  private:
    Dependencies d_;
};

}  // namespace clipmoor
