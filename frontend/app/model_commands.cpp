// The model commands of the File and Edit menus and the Attitude Angles dialog:
// transforms, grounding and refinement with their log lines and notices.
#include "app/model_commands.h"

#include <cmath>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/dialogs.h"
#include "core/format.h"
#include "core/tunnel.h"

namespace zpr {
namespace {

void listChanged(Ui& ui) {
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
}

// The model moved or changed: its faulty edges with it, the list, the redraw.
void modelChanged(Session& s, Ui& ui) {
  RefreshFaultyEdges(s, ui);
  listChanged(ui);
}

}  // namespace

void clearModel(Session& s, Ui& ui) {
  clearModel(s);
  ui.notify(Notice::ModelList);
}

void groundModel(Session& s, Ui& ui) {
  const std::optional<float> dz = lowerToFloor(s);
  if (!dz) return;
  const ModelValues& mv = s.modelValues;
  WriteLog(s, ui, "Ground Plane (m) : z = -" + fmt::fixed(5 * mv.gridSpacing, 3));
  WriteLog(s, ui, "Model Center (m) : 0.000, 0.000, " + fmt::fixed(double(*dz) * gridUnitMetres(mv), 3));
  resetViewAndGrid(s);
}

namespace {

// A geometry command: hourglass, the change, the redraw.
template <class Change>
void geometryCommand(Session& s, Ui& ui, Change change) {
  ui.setBusy(true);
  change();
  modelChanged(s, ui);
  ui.setBusy(false);
}

}  // namespace

void CmdInvertNormals(Session& s, Ui& ui) {
  geometryCommand(s, ui, [&] { invertNormals(s.model); });
}

void CmdInvertFacets(Session& s, Ui& ui) {
  geometryCommand(s, ui, [&] { invertFacets(s.model); });
}

void CmdChangeAxes(Session& s, Ui& ui, AxisChange change) {
  geometryCommand(s, ui, [&] { changeAxes(s, change); });
}

void CmdChangeAngles(Session& s, Ui& ui) {
  attitudeOpen(s);
  ui.runAttitudeDialog();
  attitudeClose(s, ui);
  SetUiState(s, ui, UiState::AnglesSet);
}

void CmdGroundModel(Session& s, Ui& ui) {
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Grounded);
  groundModel(s, ui);
  s.modelValues.groundPlaneShown = true;
  RefreshFaultyEdges(s, ui);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::GroundList);
  ui.notify(Notice::Redraw);
  ui.setBusy(false);
}

void CmdChangeColor(Session& s, Ui& ui) {
  std::optional<std::uint32_t> color = ui.askColor();
  if (!color) return;  // a cancelled chooser keeps the model colour
  colorToRGB(*color, s.model.red, s.model.green, s.model.blue);
  listChanged(ui);
}

void CmdDefaultColor(Session& s, Ui& ui) {
  s.model.red = 155;
  s.model.green = 155;
  s.model.blue = 255;
  listChanged(ui);
}

// ---- Attitude Angles dialog ----------------------------------------------------

void attitudeOpen(Session& s) {
  s.modelBackup = s.model;
  s.modelValues.attitudeAngles = {0, 0, 0};
}

void attitudeChange(Session& s, Ui& ui, int axis, int value) {
  if (axis < 0 || axis > 2) return;
  s.modelValues.attitudeAngles[static_cast<std::size_t>(axis)] = value;
  rotateModel(s);
  modelChanged(s, ui);
}

void attitudeReset(Session& s, Ui& ui) {
  s.modelValues.attitudeAngles = {0, 0, 0};
  rotateModel(s);  // from the backup: the model as it was when the dialog opened
  modelChanged(s, ui);
}

void attitudeClose(Session& s, Ui& ui) {
  const std::array<int, 3>& a = s.modelValues.attitudeAngles;
  if (a[0] != 0 || a[1] != 0 || a[2] != 0) {
    rotateModel(s);
    WriteLog(s, ui, "Roll, Pitch, Yaw Angles (deg) : " + fmt::integer(a[0]) + ", " + fmt::integer(a[1]) + ", " +
                        fmt::integer(a[2]));
  } else {
    // Bit for bit the model of the opening (a rotation by zero may still flip the sign of a zero).
    s.model = std::move(s.modelBackup);
  }
  s.modelBackup = FacetModel{};
  modelChanged(s, ui);
}

void refineSurface(Session& s, Ui& ui, float multiplier) {
  refineModel(s.model, multiplier * s.modelValues.unitStep, [&] { WriteLog(s, ui, "Model refinement error!"); });
}

void CmdRefineSurface(Session& s, Ui& ui) {
  ui.setBusy(true);
  SetUiState(s, ui, UiState::Refined);
  refineSurface(s, ui, 1);
  RefreshFaultyEdges(s, ui);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  WriteLog(s, ui, "Refined model of " + fmt::integer(s.model.facetCount()) + " facets.");
  ui.setBusy(false);
}

}  // namespace zpr
