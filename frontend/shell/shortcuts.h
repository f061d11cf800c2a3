// The standard keys of the menu commands: Ctrl+O Load Model (any STL format),
// Ctrl+S Save Setup, Ctrl+Shift+S Save Test, F5 Start Test, Esc or Shift+F5 Stop
// Test, Ctrl+Q Exit, F1 the guide. The menus show them. A key acts through its
// item, so only while the item and every menu above it are enabled: the state
// table governs the keys as it governs the menus.
#pragma once

#include <QKeySequence>
#include <QList>

class QWidget;

namespace zpr::shell {

struct StandardShortcut {
  const char* item;  // object name of the menu item
  QList<QKeySequence> keys;
};
QList<StandardShortcut> standardShortcuts();

// Gives the menu items below `window` their keys.
void installStandardShortcuts(QWidget& window);

}  // namespace zpr::shell
