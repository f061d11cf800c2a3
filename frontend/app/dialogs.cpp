// The Dimensions & Units dialog: how many metres the model's file units are.
// (The Attitude Angles dialog lives with the transforms it drives.)
#include <algorithm>
#include <cmath>

#include "core/format.h"
#include "app/dialogs.h"
#include "model/stl_file.h"
#include "model/stl_parse.h"

namespace zpr {
namespace {

std::string boxText(double value) { return fmt::fixed(value, 5); }

// A typed size, read like an STL number; one too large for a double counts as huge.
double typedNumber(const std::string& typed) {
  std::string_view t = typed;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  try {
    return stlNumber(t);
  } catch (const StlError&) {
    return !t.empty() && t.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
}

}  // namespace

DimensionsDialogState dimensionsOpen(const Session& s) {
  const ModelValues& mv = s.modelValues;
  DimensionsDialogState d;
  d.unitIndex = kMetreUnit;
  d.ratio = 1.0;
  const float extents[3] = {mv.modelLength, mv.modelWidth, mv.modelHeight};
  for (int i = 0; i < 3; ++i) {
    d.openingExtents[i] = extents[i];
    d.boxText[i] = fmt::fixed(extents[i], 5);
    if (extents[i] == 0) d.closesAtOnce = true;
  }
  return d;
}

void dimensionsValidate(DimensionsDialogState& d, int axis, const std::string& typed) {
  if (axis < 0 || axis > 2 || d.openingExtents[axis] == 0) return;
  double v = fmt::roundHalfEven(typedNumber(typed), 5);
  if (!(v >= 0.00001)) v = 0.00001;
  if (v > 1000000) v = 1000000;
  d.ratio = v / d.openingExtents[axis];
  for (int i = 0; i < 3; ++i) d.boxText[i] = boxText(i == axis ? v : d.ratio * d.openingExtents[i]);
}

void dimensionsClose(Session& s, const DimensionsDialogState& d) {
  const int unit = std::clamp(d.unitIndex, 0, static_cast<int>(kLengthUnits.size()) - 1);
  ScaleModelSize(s, kLengthUnits[unit].metres * d.ratio);
}

}  // namespace zpr
