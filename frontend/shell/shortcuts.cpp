/*
 * Holds the table of menu keys and applies it to the actions of a window, matched by object name.
 */
#include "shell/shortcuts.h"

#include <QAction>
#include <QWidget>

namespace zpr::shell {

QList<StandardShortcut> standardShortcuts() {
  return {
      {"mnuLoad_STLany", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {"mnuSaveSetup", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
      {"mnuSaveTest", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
      {"mnuStart", {QKeySequence(Qt::Key_F5)}},
      {"mnuStop", {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::SHIFT | Qt::Key_F5)}},
      {"mnuExit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
      {"mnuGPU", {QKeySequence(Qt::Key_F1)}},
  };
}

void installStandardShortcuts(QWidget& window) {
  for (const StandardShortcut& s : standardShortcuts()) {
    // A name without an action in this window is skipped silently.
    if (auto* item = window.findChild<QAction*>(s.item)) {
      // Replaces earlier keys, so a repeated call adds nothing; the menu shows the first of
      // several.
      item->setShortcuts(s.keys);
      item->setShortcutContext(Qt::WindowShortcut);
    }
  }
}

}  // namespace zpr::shell
