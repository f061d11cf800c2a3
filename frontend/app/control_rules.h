// The events of the display controls of the Model, Lighting, Flow and Grid
// frames and of View > "Reset Lighting": each changes the session's display
// settings and tells the window, through the Ui port, which display lists to
// rebuild and that the viewport must be redrawn. Plain C++ (no Qt, no GL).
//
// Notices mean: ModelList, CutPlaneList, GridList, GroundList: rebuild that
// list from the session; ParticleList: trace the particles again and rebuild
// their list; Lighting: set the light from the session; Redraw: draw the scene again.
#pragma once

#include <string>

#include "core/session.h"
#include "app/ui.h"

namespace zpr::view {

// Model frame.
void ModelModeChosen(Session& s, Ui& ui, ModelMode mode);    // optModel(mode)
void NormalsClicked(Session& s, Ui& ui, bool checked);       // chkNormal
void ColorsClicked(Session& s, Ui& ui, bool checked);        // chkColor
// chkBack: "Red Facet Back" (two-sided lighting) before a test, "Bad Cells
// Black" while and after one; with results shown the legend and the facets'
// flow colours follow at once.
void BackClicked(Session& s, Ui& ui, bool checked);
void TransparencyChanged(Session& s, Ui& ui, int value);     // sldTrans 0..100
// The opacity a Transparency slider value (percent) gives: (100 - value) x 0.01,
// the float nearest to that fraction.
float opacityOfTransparency(int value);
// The slider value that shows `opacity`: (1 - opacity) x 100 to the nearest
// integer (halves to even), within 0..100.
int transparencyOfOpacity(float opacity);

// Lighting frame.
void IntensityChanged(Session& s, Ui& ui, int value);        // sldLumen 0..100
void LightBarChanged(Session& s, Ui& ui, int axis, int value);  // hsbLight(axis)
// The value a light position box txtLight yields for what was typed: the leading
// number rounded to one decimal, then to an integer (halves to even both times),
// clamped to -1000..1000.
int lightBoxValue(const std::string& typed);
// "Reset Lighting": intensity 50 and the light at (-1000, 0, 1000).
void ResetLighting(Session& s, Ui& ui);

// Flow frame.
void PropertyChosen(Session& s, Ui& ui, int index);          // cmbProperty
void CutAxisChosen(Session& s, Ui& ui, CutAxis axis);        // optCut(axis); the cut returns to the middle
void CutBarChanged(Session& s, Ui& ui, int value);           // vsbCut 1..250
// The cut bar runs upwards from kCutBarLow while the cut position runs down from
// kCutBarHigh: a bar value and the position it stands for, each from the other.
inline constexpr int kCutBarLow = 1, kCutBarHigh = 250, kCutBarMiddle = 126;
float cutPositionOfBar(int value);   // the value is first taken into the bar's range
int cutBarValue(float cutPosition);  // the position to the nearest integer
void NearClicked(Session& s, Ui& ui, bool checked);          // chkNear: the fine plane
void FarClicked(Session& s, Ui& ui, bool checked);           // chkFar: the coarse plane
void StreamClicked(Session& s, Ui& ui, bool checked);        // chkStream

// Grid frame.
void GridClicked(Session& s, Ui& ui, bool checked);          // chkGrid
void GridPlaneChosen(Session& s, Ui& ui, GridPlane plane);   // optGrid(plane)

}  // namespace zpr::view
