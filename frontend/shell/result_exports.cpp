// File > "Export Flow..." with a progress dialog while the files are written (about
// a gigabyte), and "Export History..."; both need the results of a test.
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>

#include "app/export_commands.h"
#include "shell/history_plot.h"
#include "shell/main_window.h"
#include "shell/qt_ui.h"

namespace zpr::shell {

// The two items follow "Save Test" in the File menu.
void MainWindow::addResultExports() {
  Session& s = session_;
  QMenu* file = menuBar()->findChild<QMenu*>("mnuFile");
  QAction* saveTest = file ? file->findChild<QAction*>("mnuSaveTest") : nullptr;
  if (!saveTest) return;
  const QList<QAction*> items = file->actions();
  const int at = static_cast<int>(items.indexOf(saveTest));
  QAction* next = at + 1 < items.size() ? items[at + 1] : nullptr;
  exportFlowItem_ = addItem(file, "Export Flow...", "mnuExportFlow", [this, &s] {
    QProgressDialog progress("Writing the flow files...", QString(), 0, 1000, this);
    progress.setWindowTitle("Export Flow");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    bool shown = false;
    CmdExportFlow(s, *ui_, [&](double fraction) {
      if (!shown) progress.show(), shown = true;
      progress.setValue(static_cast<int>(fraction * 1000));
      QCoreApplication::processEvents();
    });
  });
  exportHistoryItem_ = addItem(file, "Export History...", "mnuExportHistory", [this, &s] { CmdExportHistory(s, *ui_); });
  // addItem appends; move both up behind "Save Test".
  for (QAction* a : {exportFlowItem_, exportHistoryItem_}) {
    file->removeAction(a);
    file->insertAction(next, a);
  }
  refreshResultExports();
}

void MainWindow::refreshResultExports() {
  const bool results = session_.uiState == UiState::Results;
  if (exportFlowItem_) exportFlowItem_->setEnabled(results);
  if (exportHistoryItem_) exportHistoryItem_->setEnabled(results);
}

}  // namespace zpr::shell
