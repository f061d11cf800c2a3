// How the user moves the camera: mouse drags, double click, arrow keys, the
// seven view presets and the axis labels of the Grid frame. Plain rules on the
// session's Camera (no Qt, no GL); the viewport forwards its input events here
// and redraws when they say the camera changed.
#pragma once

#include "core/session.h"
#include "app/ui.h"

namespace zpr::view {

// Buttons held during a mouse move, or-ed together.
enum MouseButtons : unsigned { kNoButton = 0, kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

// One mouse-move event at (x, y) pixels with `buttons` held. Left pans, middle
// zooms (never below kZoomFloor), right turns about x or y, left + right turns
// about z; a move of more than 15 pixels on either axis steps five times as far.
// Pans are in units of unitStep grid units. Any held button records (x, y) as
// the last mouse position. Returns true when a camera value changed.
bool DragCamera(Camera& c, unsigned buttons, float x, float y, float unitStep);
inline constexpr float kZoomFloor = 0.0005f;
inline constexpr float kFastDragPixels = 15;

// Double click: the pictorial angles, no pan, and the view distance toggled
// between close (addend 0, zoom 0.01) and distant (addend 100, zoom 0.005).
void DoubleClickCamera(Camera& c, ModelValues& mv);

enum class ArrowKey { Left, Right, Up, Down };
// Pans half a step (in units of unitStep) the way the arrow points.
void ArrowPan(Camera& c, ArrowKey key, float unitStep);

enum class ViewPreset { Front, Back, Left, Right, Top, Bottom, Pictorial };
struct PresetAngles {
  float rotationX, rotationY, rotationZ;
  bool offersHelp;  // shows the view help message while it is still pending
};
PresetAngles presetAngles(ViewPreset p);

inline constexpr const char* kViewHelpText =
    "You can also change the View by single or double clicking the axis labels on the XYZ frame below the Grid "
    "On/Off checkbox.";

// A View menu preset: sets the angles, clears the pans, zooms to the current
// view distance, redraws, and then shows the view help message the first time
// a preset that offers it is chosen.
void ApplyViewPreset(Session& s, Ui& ui, ViewPreset p);

// A click (or double click) on the axis label lblX, lblY or lblZ (axis 0, 1, 2):
// the help is no longer pending, then the front/right/top preset (click) or the
// back/left/bottom preset (double click) runs.
void AxisLabelClicked(Session& s, Ui& ui, int axis, bool doubleClick);

}  // namespace zpr::view
