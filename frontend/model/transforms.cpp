// Model transforms of the Edit menu: normals, winding, axes, attitude, ground, colour.
#include <cmath>
#include <optional>
#include <utility>

#include "core/app.h"
#include "core/format.h"
#include "model/dialogs.h"
#include "model/model.h"

namespace zpr {
namespace {

void modelChanged(Ui& ui) {
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
}

// Applies `op` to the normal, the three vertices and the centroid of every facet.
template <class Op>
void forEachPoint(FacetModel& m, Op op) {
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    Facet& f = m.facets[i];
    op(f.normal);
    op(f.v1);
    op(f.v2);
    op(f.v3);
    op(m.centroids[i]);
  }
}

}  // namespace

void invertNormals(FacetModel& m) {
  for (Facet& f : m.facets) f.normal = {-f.normal.x, -f.normal.y, -f.normal.z};
}

void invertFacets(FacetModel& m) {
  for (Facet& f : m.facets) std::swap(f.v1, f.v3);
}

void changeAxes(Session& s, int index) {
  Vector3f& lo = s.modelValues.boundsMin;
  Vector3f& hi = s.modelValues.boundsMax;
  switch (index) {
    case 1:
      forEachPoint(s.model, [](Vector3f& v) { std::swap(v.x, v.y); });
      std::swap(lo.x, lo.y);
      std::swap(hi.x, hi.y);
      break;
    case 2:
      forEachPoint(s.model, [](Vector3f& v) { std::swap(v.y, v.z); });
      std::swap(lo.y, lo.z);
      std::swap(hi.y, hi.z);
      break;
    case 3:
      forEachPoint(s.model, [](Vector3f& v) { std::swap(v.z, v.x); });
      std::swap(lo.z, lo.x);
      std::swap(hi.z, hi.x);
      break;
    case 5:
    case 6:
    case 7: {
      float Vector3f::*axis = index == 5 ? &Vector3f::x : index == 6 ? &Vector3f::y : &Vector3f::z;
      forEachPoint(s.model, [axis](Vector3f& v) { v.*axis = -(v.*axis); });
      float newMin = -(hi.*axis), newMax = -(lo.*axis);
      lo.*axis = newMin;
      hi.*axis = newMax;
      break;
    }
    default:
      return;  // 4 is the submenu's separator
  }
  invertFacets(s.model);  // a mirrored model keeps its outward winding
}

void rotateModel(Session& s) {
  const FacetModel& b = s.modelBackup;
  FacetModel& m = s.model;
  if (b.facets.size() != m.facets.size()) return;  // no backup of this model
  const double pi = 4 * std::atan(1.0);
  double phi = s.modelValues.attitudeAngles[0] * pi / 180;
  double theta = s.modelValues.attitudeAngles[1] * pi / 180;
  double psi = s.modelValues.attitudeAngles[2] * pi / 180;
  double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(theta), st = std::sin(theta);
  double cp = std::cos(psi), sp = std::sin(psi);
  // R = Rz(yaw) Ry(pitch) Rx(roll): roll first, then pitch, then yaw.
  const std::array<double, 3> r1{ct * cp, sf * st * cp - cf * sp, cf * st * cp + sf * sp};
  const std::array<double, 3> r2{ct * sp, sf * st * sp + cf * cp, cf * st * sp - sf * cp};
  const std::array<double, 3> r3{-st, sf * ct, cf * ct};
  auto rotate = [&](Vector3f v) {
    return Vector3f{static_cast<float>(dotRow(r1, v)), static_cast<float>(dotRow(r2, v)),
                    static_cast<float>(dotRow(r3, v))};
  };
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    const Facet& from = b.facets[i];
    m.facets[i] = {rotate(from.normal), rotate(from.v1), rotate(from.v2), rotate(from.v3)};
    m.centroids[i] = rotate(b.centroids[i]);
  }
}

void groundModel(Session& s, Ui& ui) {
  FacetModel& m = s.model;
  ModelValues& mv = s.modelValues;
  if (m.facetCount() <= 0 || mv.modelDiameter == 0) return;
  float zmin = 0;
  for (const Facet& f : m.facets)
    for (const Vector3f* v : {&f.v1, &f.v2, &f.v3})
      if (v->z < zmin) zmin = v->z;
  // The floor of the tunnel interior lies 125 gu below its centre.
  float dz = -zmin - 125;
  for (std::size_t i = 0; i < m.facets.size(); ++i) {
    Facet& f = m.facets[i];
    f.v1.z += dz;
    f.v2.z += dz;
    f.v3.z += dz;
    m.centroids[i].z += dz;
  }
  mv.modelOffset = {0, 0, dz};
  mv.groundLayer = 100;
  mv.viewDistanceAddend = 100;
  mv.groundedFlag = 1;
  WriteLog(s, ui, "Ground Plane (m) : z = -" + fmt::fixed(5 * mv.gridSpacing, 3));
  WriteLog(s, ui, "Model Center (m) : 0.000, 0.000, " + fmt::fixed(dz * mv.modelDiameter / 240, 3));
  resetViewAndGrid(s);
}

namespace {

// A geometry command: hourglass, the change, the redraw.
template <class Change>
void geometryCommand(Ui& ui, Change change) {
  ui.setBusy(true);
  change();
  modelChanged(ui);
  ui.setBusy(false);
}

}  // namespace

void CmdInvertNormals(Session& s, Ui& ui) {
  geometryCommand(ui, [&] { invertNormals(s.model); });
}

void CmdInvertFacets(Session& s, Ui& ui) {
  geometryCommand(ui, [&] { invertFacets(s.model); });
}

void CmdChangeAxes(Session& s, Ui& ui, int index) {
  geometryCommand(ui, [&] { changeAxes(s, index); });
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
  ui.notify(Notice::ModelList);
  ui.notify(Notice::GroundList);
  ui.notify(Notice::Redraw);
  ui.setBusy(false);
}

void CmdChangeColor(Session& s, Ui& ui) {
  std::optional<std::uint32_t> color = ui.askColor();
  if (!color) return;  // a cancelled chooser keeps the model colour
  colorToRGB(*color, s.model.red, s.model.green, s.model.blue);
  modelChanged(ui);
}

void CmdDefaultColor(Session& s, Ui& ui) {
  s.model.red = 155;
  s.model.green = 155;
  s.model.blue = 255;
  modelChanged(ui);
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
  modelChanged(ui);
}

void attitudeReset(Session& s, Ui& ui) {
  s.modelValues.attitudeAngles = {0, 0, 0};
  rotateModel(s);  // from the backup: the model as it was when the dialog opened
  modelChanged(ui);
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
  modelChanged(ui);
}

}  // namespace zpr
