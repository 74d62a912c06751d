/*
 * Fills a window's menu bar with Edit, View and Take menus whose actions call into the shared
 * AppCommands. One refresh step re-reads the undo manager and which actions are possible; it runs
 * once at the end of the setup and again on every notification from the commands. The actions keep
 * a reference to the commands, which must therefore outlive the menus.
 */
#include "AppViews/main/CommandMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include "AppViews/undo/UndoMenu.h"

namespace clipmoor {

void addCommandMenus(QMainWindow& window, AppCommands& commands) {
    QMenuBar* bar = window.menuBar();
    // Undo and Redo run the focused editor's history.
    QMenu* edit = bar->addMenu("Edit");
    auto* undo = new UndoMenu(edit, commands.undoManager());

    QMenu* view = bar->addMenu("View");
    QAction* reload =
        view->addAction("Reload Library", QKeySequence("Ctrl+R"), [&commands] { commands.reload(); });
    view->addSeparator();

    QMenu* take = bar->addMenu("Take");
    QAction* play =
        take->addAction("Play / Pause", QKeySequence("Ctrl+Alt+P"), [&commands] { commands.togglePlay(); });
    QAction* exportTake =
        take->addAction("Export\u2026", QKeySequence("Ctrl+E"), [&commands] { commands.exportTake(); });
    take->addSeparator();
    QAction* back =
        take->addAction("Back to Library", QKeySequence("Ctrl+["), [&commands] { commands.back(); });
    auto follow = [&commands, undo, reload, play, exportTake, back] {
        undo->setUndoManager(commands.undoManager());
        reload->setEnabled(commands.canReload());
        play->setEnabled(commands.hasEditor());
        exportTake->setEnabled(commands.hasEditor());
        back->setEnabled(commands.canGoBack());
    };
    follow();
    // The subscription ends with the window's menus.
    auto subscription = std::make_shared<Observers::Subscription>(commands.observe(follow));
    // The lambda shares ownership of the subscription, so it stays alive until the Take menu is
    // destroyed; the refresh step holds raw action pointers.
    QObject::connect(take, &QObject::destroyed, [subscription] { subscription->reset(); });
}

}  // namespace clipmoor
