#include "AppViews/undo/UndoMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace clipmoor {

UndoMenu::UndoMenu(QMenu* edit, std::shared_ptr<UndoManager> undoManager)
    : QObject(edit), undoManager_(std::move(undoManager)) {
    undo_ = edit->addAction(QString());
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = edit->addAction(QString());
    redo_->setShortcut(QKeySequence::Redo);
    connect(undo_, &QAction::triggered, this, [this] { undoManager_->undo(); });
    connect(redo_, &QAction::triggered, this, [this] { undoManager_->redo(); });
    subscription_ = undoManager_->observe([this] { refresh(); });
    refresh();
}

void UndoMenu::refresh() {
    // Action names come from the models' own texts, never from what an agent wrote: no mnemonics.
    undo_->setText(QString::fromStdString(undoManager_->undoMenuTitle()).replace('&', "&&"));
    undo_->setEnabled(undoManager_->canUndo());
    redo_->setText(QString::fromStdString(undoManager_->redoMenuTitle()).replace('&', "&&"));
    redo_->setEnabled(undoManager_->canRedo());
}

}  // namespace clipmoor
