/*
 * Applies each display control's event to the session and then tells the window what has become
 * out of date. A handler stores the new value first, because the lists are rebuilt from the
 * session, then asks for the affected lists or the light, and ends with a single Redraw unless it
 * returned early. Changes that can affect the model, cut plane or particle lists go through
 * RebuildFlowLists; light and grid changes are notified directly. The small conversion functions
 * map between control values and stored values.
 */
#include "app/control_rules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/format.h"
#include "app/run_commands.h"
#include "run/run.h"

namespace zpr::view {

namespace {

bool resultsShown(const Session& s) { return s.uiState == UiState::Results; }
bool testStarted(const Session& s) { return s.uiState == UiState::Running || s.uiState == UiState::Results; }

// The lists (and the light) to rebuild after an event, then the redraw every event ends with.
void rebuildAndRedraw(Ui& ui, std::initializer_list<Notice> rebuild) {
  for (Notice n : rebuild) ui.notify(n);
  ui.notify(Notice::Redraw);
}

}  // namespace

void ModelModeChosen(Session& s, Ui& ui, ModelMode mode) {
  s.display.modelMode = mode;
  RebuildFlowLists(s, ui, {Notice::ModelList}, false);
  ui.notify(Notice::Redraw);
}

void NormalsClicked(Session& s, Ui& ui, bool checked) {
  s.display.showNormals = checked;
  RebuildFlowLists(s, ui, {Notice::ModelList}, false);
  ui.notify(Notice::Redraw);
}

void ColorsClicked(Session& s, Ui& ui, bool checked) {
  s.display.colorFacets = checked;
  RebuildFlowLists(s, ui, {Notice::ModelList}, false);
  ui.notify(Notice::Redraw);
}

void BackClicked(Session& s, Ui& ui, bool checked) {
  DisplaySettings& d = s.display;
  // One check box serves two settings. Each branch clears the setting it doesn't own, so a tick
  // made before a test can't leave both on afterwards.
  if (testStarted(s)) {
    d.twoSidedLighting = false;
    d.badCellsBlack = checked;
    RebuildFlowLists(s, ui, {}, resultsShown(s));
  } else {
    d.twoSidedLighting = checked;
    d.badCellsBlack = false;
  }
  rebuildAndRedraw(ui, {Notice::Lighting});
}

// The product is formed in double and narrowed once: 30 gives 70 x 0.01, the float nearest to 0.7.
float opacityOfTransparency(int value) { return static_cast<float>((100 - value) * 0.01); }

int transparencyOfOpacity(float opacity) {
  // Rounding undoes the float error: slider 20 is stored as about 0.80000001, which gives
  // 19.999999 here, and cutting off the decimals would show 19.
  return static_cast<int>(std::clamp(std::nearbyint((1 - static_cast<double>(opacity)) * 100), 0.0, 100.0));
}

void TransparencyChanged(Session& s, Ui& ui, int value) {
  s.modelValues.opacity = opacityOfTransparency(value);
  // The particles keep the alpha they were built with until their next rebuild.
  ui.notify(Notice::Lighting);
  RebuildFlowLists(s, ui, {Notice::ModelList, Notice::CutPlaneList}, false);
  ui.notify(Notice::Redraw);
}

void IntensityChanged(Session& s, Ui& ui, int value) {
  s.display.ambientLevel = static_cast<float>(value) * 0.01f;
  rebuildAndRedraw(ui, {Notice::Lighting});
}

void LightBarChanged(Session& s, Ui& ui, int axis, int value) {
  if (axis < 0 || axis > 2) return;
  // The stored position stays within -1000 to 1000 even if the caller passes more.
  s.display.lightPosition[axis] = std::clamp(value, -1000, 1000);
  rebuildAndRedraw(ui, {Notice::Lighting});
}

int lightBoxValue(const std::string& typed) {
  // The two roundings are not the same as one: 13.46 becomes 13.5 and then 14, while rounding it
  // once would give 13.
  const double tenths = fmt::roundHalfEven(fmt::leadingNumber(typed), 1);
  const double whole = fmt::roundHalfEven(tenths, 0);
  return static_cast<int>(std::clamp(whole, -1000.0, 1000.0));
}

void ResetLighting(Session& s, Ui& ui) {
  s.display.ambientLevel = 0.5f;
  s.display.lightPosition = {-1000, 0, 1000};
  // DisplayControls is sent as well because the values changed here without the user moving the
  // controls.
  rebuildAndRedraw(ui, {Notice::DisplayControls, Notice::Lighting});
}

void PropertyChosen(Session& s, Ui& ui, int index) {
  if (index < 0 || index >= kPropertyCount) return;
  s.display.shownProperty = index;
  if (!resultsShown(s)) return;  // before results only the choice is kept
  // The new property affects both cut planes and particles, so both lists are rebuilt before the
  // one redraw.
  RebuildFlowLists(s, ui, {Notice::CutPlaneList}, true);
  RebuildFlowLists(s, ui, {Notice::ParticleList}, false);
  ui.notify(Notice::Redraw);
}

void CutAxisChosen(Session& s, Ui& ui, CutAxis axis) {
  s.display.cutAxis = axis;
  // Goes through the bar's own handler, so position, rebuild and redraw follow the same path as a
  // moved bar. The middle value 126 gives position 1 + 250 - 126 = 125.
  CutBarChanged(s, ui, kCutBarMiddle);
}

float cutPositionOfBar(int value) {
  // Mirrors the bar: value 1 gives position 250 and value 250 gives 1. A value outside the range
  // counts as the nearer end.
  return static_cast<float>(kCutBarLow + kCutBarHigh - std::clamp(value, kCutBarLow, kCutBarHigh));
}

// The same mirror backwards, so position 125 gives bar value 126. The result is not clamped: a
// position outside 1 to 250 gives a value outside the bar.
int cutBarValue(float cutPosition) { return kCutBarLow + kCutBarHigh - static_cast<int>(std::lround(cutPosition)); }

void CutBarChanged(Session& s, Ui& ui, int value) {
  s.display.cutPosition = cutPositionOfBar(value);
  RebuildFlowLists(s, ui, {Notice::CutPlaneList}, false);
  ui.notify(Notice::Redraw);
}

void NearClicked(Session& s, Ui& ui, bool checked) {
  s.display.showFine = checked;
  RebuildFlowLists(s, ui, {Notice::CutPlaneList}, false);
  ui.notify(Notice::Redraw);
}

void FarClicked(Session& s, Ui& ui, bool checked) {
  s.display.showCoarse = checked;
  RebuildFlowLists(s, ui, {Notice::CutPlaneList}, false);
  ui.notify(Notice::Redraw);
}

void StreamClicked(Session& s, Ui& ui, bool checked) {
  s.display.showParticles = checked;
  RebuildFlowLists(s, ui, {Notice::ParticleList}, false);
  ui.notify(Notice::Redraw);
}

void GridClicked(Session& s, Ui& ui, bool checked) {
  s.display.gridOn = checked;
  // Switching the grid on or off changes no list, so a redraw is enough; choosing another plane
  // below does need the grid list rebuilt.
  rebuildAndRedraw(ui, {});
}

void GridPlaneChosen(Session& s, Ui& ui, GridPlane plane) {
  s.display.gridPlane = plane;
  rebuildAndRedraw(ui, {Notice::GridList});
}

}  // namespace zpr::view
