/*
 * Adds undo and redo actions to a menu and keeps their titles and enabled state in step with the
 * current undo manager. The manager is held weakly: a triggered action locks it for the length of
 * the call and does nothing once it is gone. Switching managers and each notification from the
 * current one both end in refresh.
 */
#include "AppViews/undo/UndoMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace clipmoor {

UndoMenu::UndoMenu(QMenu* edit, std::shared_ptr<UndoManager> undoManager) : QObject(edit) {
    undo_ = edit->addAction(QString());
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = edit->addAction(QString());
    redo_->setShortcut(QKeySequence::Redo);
    connect(undo_, &QAction::triggered, this, [this] {
        if (const auto manager = undoManager_.lock())
            manager->undo();
    });
    connect(redo_, &QAction::triggered, this, [this] {
        if (const auto manager = undoManager_.lock())
            manager->redo();
    });
    setUndoManager(undoManager);
    refresh();
}

void UndoMenu::setUndoManager(const std::shared_ptr<UndoManager>& undoManager) {
    // The same manager keeps its subscription. A null one passes on, so the old subscription is
    // dropped and both actions are disabled.
    if (undoManager && undoManager == undoManager_.lock())
        return;
    undoManager_ = undoManager;
    subscription_.reset();
    if (undoManager)
        subscription_ = undoManager->observe([this] { refresh(); });
    refresh();
}

void UndoMenu::refresh() {
    const auto manager = undoManager_.lock();
    // Action names come from the models' own texts, never from what an agent wrote: no mnemonics.
    undo_->setText(manager ? QString::fromStdString(manager->undoMenuTitle()).replace('&', "&&")
                           : QStringLiteral("Undo"));
    undo_->setEnabled(manager && manager->canUndo());
    redo_->setText(manager ? QString::fromStdString(manager->redoMenuTitle()).replace('&', "&&")
                           : QStringLiteral("Redo"));
    redo_->setEnabled(manager && manager->canRedo());
}

}  // namespace clipmoor
