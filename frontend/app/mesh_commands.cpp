// Edit, Create Mesh: the mesh with its log lines, the open-surface warning and
// the solid volume's.
#include "app/app.h"
#include "app/model_commands.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "mesh/mesh.h"
#include "model/model_check.h"

namespace zpr {

MeshReport createMesh(Session& s, Ui& ui) {
  const MeshReport report = buildMesh(s);
  ReportMesh(s, ui, report);
  return report;
}

void ReportMesh(Session& s, Ui& ui, const MeshReport& report) {
  // 9. Log; 10. open-surface warning.
  const double u = gridUnitMetres(s.modelValues);
  WriteLog(s, ui, "Surface Area (m\u00b2) : " + fmt::fixed(report.surfaceArea * u * u, 3));
  WriteLog(s, ui, "Solid Volume (m\u00b3) : " + fmt::fixed(double(report.solidCells) * u * u * u * 1.035, 3));
  if (report.skippedFacets > 0)
    WriteLog(s, ui, "Facets outside the tunnel left out of the mesh : " + fmt::integer(report.skippedFacets));
  if (report.solidCells == 0) {
    ui.setBusy(false);
    ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitleWarning,
               std::string("The model is an open surface and cannot be turned into a solid. ") + kCR +
                   "The aerodynamic flow and forces will likely have errors. " + kCR);
  }
  ReportMeshVolume(s, ui, report);
}

namespace {

// Create Mesh's own box for a solid volume the enclosed volume does not explain
// (the log has the line; a batch only logs it).
void warnOfMeshVolume(Session& s, Ui& ui, const MeshReport& report) {
  const std::string warning = MeshVolumeWarning(report, EnclosedVolume(s.model), gridUnitMetres(s.modelValues));
  if (warning.empty() || report.solidCells == 0) return;  // none, or the open-surface box has said it
  ui.setBusy(false);
  ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitleWarning, warning);
  ui.setBusy(true);
}

}  // namespace

void CmdCreateMesh(Session& s, Ui& ui) {
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Meshed);
  AdviseStopTime(s, ui);
  warnOfMeshVolume(s, ui, createMesh(s, ui));
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  ui.setBusy(false);
}

}  // namespace zpr
