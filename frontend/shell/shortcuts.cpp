#include "shell/shortcuts.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace zpr::shell {

namespace {

// Swallows the key of an item that cannot be chosen. Qt checks only the item's
// own enabled state: inside a disabled menu its key would still act.
class ShortcutGate : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Shortcut) return false;
    auto* item = qobject_cast<QAction*>(watched);
    return item && !isChoosable(item);
  }
};

}  // namespace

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

bool isChoosable(const QAction* item) {
  if (!item || !item->isEnabled()) return false;
  for (QObject* owner : item->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(owner);
    if (menu && !isChoosable(menu->menuAction())) return false;
  }
  return true;
}

void installStandardShortcuts(QWidget& window) {
  auto* gate = new ShortcutGate(&window);
  for (const StandardShortcut& s : standardShortcuts()) {
    auto* item = window.findChild<QAction*>(s.item);
    if (!item) continue;
    item->setShortcuts(s.keys);
    item->setShortcutContext(Qt::WindowShortcut);
    item->installEventFilter(gate);
  }
}

}  // namespace zpr::shell
