/*
 * Shows the progress of the flow export in a dialog without a cancel button, in thousandths: a
 * fraction of 0.25 becomes 250.
 */
#include "shell/result_exports.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "app/export_commands.h"

namespace zpr::shell {

void exportFlowWithProgress(Session& s, Ui& ui, QWidget* parent) {
  QProgressDialog progress("Writing the flow files...", QString(), 0, 1000, parent);
  progress.setWindowTitle("Export Flow");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // Reaching 1000 does not hide the dialog; it goes when the function returns.
  progress.setAutoClose(false);
  bool shown = false;
  CmdExportFlow(s, ui, [&](double fraction) {
    if (!shown) progress.show(), shown = true;
    progress.setValue(static_cast<int>(fraction * 1000));
    QCoreApplication::processEvents();
  });
}

}  // namespace zpr::shell
