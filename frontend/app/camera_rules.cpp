/*
 * Turns mouse, keyboard and menu input into new angles, pans and zoom of the session's Camera.
 * DragCamera and ArrowPan change the present values step by step, while the double click and the
 * presets overwrite them. Those two derive the zoom from viewDistanceAddend, so a preset keeps the
 * close or distant view that the last double click chose. Axis label clicks go through
 * ApplyViewPreset.
 */
#include "app/camera_rules.h"

#include <cmath>

namespace zpr::view {

bool DragCamera(Camera& c, unsigned buttons, float x, float y, float unitStep) {
  const float dx = std::fabs(c.lastMouseX - x), dy = std::fabs(c.lastMouseY - y);
  // One fast axis is enough: a move of 20 by 3 pixels gives d = 5, one of 15 by 3 gives 1.
  const float d = (dx > kFastDragPixels || dy > kFastDragPixels) ? 5.0f : 1.0f;
  // Only the larger movement counts; equal ones are treated as vertical.
  const bool horizontal = dx > dy;
  // Whether the dominant coordinate grew (right, or down on the screen).
  const bool grew = horizontal ? x > c.lastMouseX : y > c.lastMouseY;
  const Camera before = c;

  switch (buttons) {
    case kLeftButton: {
      const float h = 0.5f * d * unitStep;
      if (horizontal)
        c.panHorizontal += grew ? h : -h;
      else
        c.panVertical += grew ? -h : h;  // the mouse moved down: the scene goes down
      break;
    }
    case kMiddleButton:
      // Zoom changes by a factor, not by a fixed amount: 1.01 or 0.99 for a slow move, 1.05 or
      // 0.95 for a fast one.
      c.zoom *= grew ? 1.0f + 0.01f * d : 1.0f - 0.01f * d;
      if (c.zoom < kZoomFloor) c.zoom = kZoomFloor;
      break;
    case kRightButton:
      if (horizontal)
        c.rotationX += grew ? -d : d;
      else
        c.rotationY += grew ? -d : d;
      break;
    case kLeftButton | kRightButton:
      c.rotationZ += grew ? d : -d;
      break;
    default:
      break;  // no button, or a combination that moves nothing
  }
  if (buttons != kNoButton) {
    c.lastMouseX = x;
    c.lastMouseY = y;
  }
  // Compares the six view values but not the mouse position. Zooming out at kZoomFloor therefore
  // returns false, since the zoom is set back to the same floor.
  return c.panHorizontal != before.panHorizontal || c.panVertical != before.panVertical || c.zoom != before.zoom ||
         c.rotationX != before.rotationX || c.rotationY != before.rotationY || c.rotationZ != before.rotationZ;
}

void DoubleClickCamera(Camera& c, ModelValues& mv) {
  c.rotationX = 0;
  c.rotationY = 30;
  c.rotationZ = -45;
  c.panHorizontal = 0;
  c.panVertical = 0;
  // Any addend other than 0 goes back to 0, so the next zoom is either 1/100 or 1/200.
  mv.viewDistanceAddend = mv.viewDistanceAddend != 0 ? 0.0f : 100.0f;
  c.zoom = 1.0f / (100.0f + mv.viewDistanceAddend);
}

void ArrowPan(Camera& c, ArrowKey key, float unitStep) {
  const float h = 0.5f * unitStep;
  switch (key) {
    case ArrowKey::Right: c.panHorizontal += h; break;
    case ArrowKey::Left: c.panHorizontal -= h; break;
    case ArrowKey::Up: c.panVertical += h; break;
    case ArrowKey::Down: c.panVertical -= h; break;
  }
}

PresetAngles presetAngles(ViewPreset p) {
  switch (p) {
    case ViewPreset::Front: return {0, 0, 0, true};
    case ViewPreset::Back: return {0, 0, 180, true};
    case ViewPreset::Left: return {0, 0, 90, true};
    case ViewPreset::Right: return {0, 0, 270, true};
    case ViewPreset::Top: return {0, 90, 0, true};
    case ViewPreset::Bottom: return {0, 270, 0, true};
    case ViewPreset::Pictorial: return {0, 30, -45, false};
  }
  // Reached only by a value outside the enum, which gets the pictorial view.
  return {0, 30, -45, false};
}

void ApplyViewPreset(Session& s, Ui& ui, ViewPreset p) {
  Camera& c = s.camera;
  const PresetAngles a = presetAngles(p);
  c.rotationX = a.rotationX;
  c.rotationY = a.rotationY;
  c.rotationZ = a.rotationZ;
  c.panHorizontal = 0;
  c.panVertical = 0;
  c.zoom = 1.0f / (100.0f + s.modelValues.viewDistanceAddend);
  ui.notify(Notice::Redraw);
  if (a.offersHelp && c.viewHelpPending) {
    // Cleared before the box opens, so a preset chosen while it is open can't show it again.
    c.viewHelpPending = false;
    ui.message(MsgIcon::Information, MsgButtons::Ok, kTitleHelp, kViewHelpText);
  }
}

void AxisLabelClicked(Session& s, Ui& ui, int axis, bool doubleClick) {
  static constexpr ViewPreset kClick[3] = {ViewPreset::Front, ViewPreset::Right, ViewPreset::Top};
  static constexpr ViewPreset kDoubleClick[3] = {ViewPreset::Back, ViewPreset::Left, ViewPreset::Bottom};
  if (axis < 0 || axis > 2) return;
  // Must come before ApplyViewPreset, which would otherwise show the help to a user who has just
  // used the labels.
  s.camera.viewHelpPending = false;
  ApplyViewPreset(s, ui, doubleClick ? kDoubleClick[axis] : kClick[axis]);
}

}  // namespace zpr::view
