// The standard keys of the menu commands: Ctrl+O Load Model (any STL format),
// Ctrl+S Save Setup, Ctrl+Shift+S Save Test, F5 Start Test, Esc or Shift+F5 Stop
// Test, Ctrl+Q Exit, F1 the guide. The menus show them; a key does what its item
// does only while a person could choose the item: the item and every menu above
// it enabled (the state table disables whole menus, not their items).
#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

namespace zpr::shell {

struct StandardShortcut {
  const char* item;  // object name of the menu item
  QList<QKeySequence> keys;
};
QList<StandardShortcut> standardShortcuts();

// Gives the items below `window` their keys and holds a key back while its item cannot be chosen.
void installStandardShortcuts(QWidget& window);

// The item is enabled and so is every menu on the way to it.
bool isChoosable(const QAction* item);

}  // namespace zpr::shell
