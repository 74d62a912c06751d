#pragma once
// Keeps an Edit menu's Undo and Redo items bound to a window's UndoManager: their texts name the
// next step ("Undo Trim"), they are enabled only when there is one, Ctrl+Z and Ctrl+Shift+Z reach
// them, and choosing one runs the manager's undo or redo. The manager may change (the focused
// editor's) or be absent (no editor: plain "Undo" and "Redo", disabled).

#include <QObject>
#include <memory>

#include "AppModels/undo/UndoManager.h"

class QAction;
class QMenu;

namespace clipmoor {

class UndoMenu final : public QObject {
  public:
    // Adds the two items to `edit`; the menu owns this helper.
    UndoMenu(QMenu* edit, std::shared_ptr<UndoManager> undoManager);

    // Binds the items to another manager (none: disabled); the same one again changes nothing.
    void setUndoManager(const std::shared_ptr<UndoManager>& undoManager);

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

  private:
    void refresh();

    // Weak: a closed editor's history ends with it even while the menu still names it.
    std::weak_ptr<UndoManager> undoManager_;
    QAction* undo_;
    QAction* redo_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
