/*
 * Opens a library item as an editor page, giving the view a model made for that take and the
 * services it needs.
 */
#include "AppViews/editor/TakeEditorPages.h"

#include "AppViews/editor/TakeEditorView.h"
#include "AppViews/main/MainWindow.h"

namespace clipmoor {

TakeEditorPages::TakeEditorPages(Dependencies dependencies) : d_(dependencies), factory_(d_.editor) {}

TakeEditor TakeEditorPages::open(const LibraryItem& item, QWidget* parent) const {
    // One undo manager is shared by the model, the view and the returned actions, so undo from a
    // menu works on the same history as the edits. Each opened take gets its own.
    auto undoManager = std::make_shared<UndoManager>();
    auto* view = new TakeEditorView(
        item,
        TakeEditorView::Dependencies{
            .model = factory_.make(item.log.takeId, undoManager),
            .undoManager = undoManager,
            .inspector = d_.inspector,
            .sheet = RawTakeSheet::Dependencies{.player = {d_.editor.main, d_.editor.worker,
                                                           d_.editor.scheduler, d_.editor.makeAudio},
                                                .revealer = d_.revealer},
            .libraryRoot = d_.libraryRoot,
        },
        parent);
    // Returns the view with its actions, so the caller can wire menus without knowing the view's
    // type.
    return TakeEditor{view, view->actions()};
}

}  // namespace clipmoor
