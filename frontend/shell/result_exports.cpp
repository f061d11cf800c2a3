// File > "Export Flow..." with a progress dialog while the files are written (about
// a gigabyte), and "Export History..."; both need the results of a test.
#include <QCoreApplication>
#include <QMenu>
#include <QProgressDialog>

#include "app/export_commands.h"
#include "shell/history_plot.h"
#include "shell/main_window.h"
#include "shell/qt_ui.h"

namespace zpr::shell {

void MainWindow::addResultExports(QMenu* file) {
  Session& s = session_;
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
  refreshResultExports();
}

void MainWindow::refreshResultExports() {
  const bool results = session_.uiState == UiState::Results;
  if (exportFlowItem_) exportFlowItem_->setEnabled(results);
  if (exportHistoryItem_) exportHistoryItem_->setEnabled(results);
}

}  // namespace zpr::shell
