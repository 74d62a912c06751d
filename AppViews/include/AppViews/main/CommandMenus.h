#pragma once
// A main window's Edit, View and Take menus: Undo and Redo (Ctrl+Z, Ctrl+Shift+Z) of the focused
// editor, Reload Library (Ctrl+R), Play / Pause (Ctrl+Alt+P),
// Export… (Ctrl+E) and Back to Library (Ctrl+[), each available exactly while the focused window
// publishes its action (AppCommands).

#include <QMainWindow>

#include "AppModels/commands/AppCommands.h"

namespace clipmoor {

void addCommandMenus(QMainWindow& window, AppCommands& commands);

}  // namespace clipmoor
