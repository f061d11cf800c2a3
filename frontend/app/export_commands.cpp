/*
 * Writes results to files and turns a writer's exception into the write error box, with the number
 * from writeFailureNumber. The two menu commands ask for a path, complete its extension, write and
 * then log, so the log line follows only a write that did not throw. SaveHistoryBeside gets its
 * path from the caller and returns the outcome.
 */
#include "app/export_commands.h"

#include <exception>

#include "app/error_box.h"
#include "app/files.h"
#include "app/app.h"
#include "files/history_csv.h"

namespace zpr {
namespace {

// The path chosen in a save dialog, with the extension added when left out.
std::string withExtension(std::string path, const std::string& ext) {
  // The size test comes first because the subtraction would wrap on a shorter path. The comparison
  // is case-sensitive: "run.VTM" becomes "run.VTM.vtm".
  if (path.size() < ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0) path += ext;
  return path;
}

}  // namespace

void CmdExportFlow(Session& s, Ui& ui, const ExportProgress& progress) {
  if (!s.arrays.allocated()) return;
  std::string path = ui.askSaveFile("Export Flow", "VTK Multiblock (*.vtm)|*.vtm", s.folders.tst.string());
  if (path.empty()) return;
  path = withExtension(path, ".vtm");
  ui.setBusy(true);
  try {
    // ExportFlow takes the name without its extension: "run.vtm" loses four characters and gives
    // "run".
    ExportFlow(s, path.substr(0, path.size() - 4), progress);
    WriteLog(s, ui, std::string("Flow exported : ") + kCR + path);
  } catch (const std::exception& e) {
    ui.setBusy(false);
    ShowWriteError(ui, s, "Flow", writeFailureNumber(e));
    return;
  }
  ui.setBusy(false);
}

void CmdExportHistory(Session& s, Ui& ui) {
  std::string path = ui.askSaveFile("Export History", "CSV Files (*.csv)|*.csv", s.folders.tst.string());
  if (path.empty()) return;
  path = withExtension(path, ".csv");
  try {
    WriteHistoryCsv(s.history, CoefficientReferenceOf(s), path);
    WriteLog(s, ui, std::string("History exported : ") + kCR + path);
  } catch (const std::exception& e) {
    ShowWriteError(ui, s, "History", writeFailureNumber(e));
  }
}

bool SaveHistoryBeside(Session& s, Ui& ui, const std::string& testPath) {
  try {
    WriteHistoryBeside(s, testPath);
    return true;
  } catch (const std::exception& e) {
    ShowWriteError(ui, s, "History", writeFailureNumber(e));
    return false;
  }
}

}  // namespace zpr
