// Behaviour of the Dimensions & Units and Attitude Angles dialogs. The shell
// shows the dialogs (Ui::runDimensionsDialog / runAttitudeDialog) and forwards
// every control event to these functions; the state lives in the Session.
#pragma once

#include <array>
#include <string>

#include "core/session.h"
#include "app/ui.h"
#include "model/units.h"

namespace zpr {

struct DimensionsDialogState {
  int unitIndex = kMetreUnit;  // into kLengthUnits (kUnitNames lists them)
  double ratio = 1.0;
  std::array<double, 3> openingExtents{};  // file units
  std::array<std::string, 3> boxText;      // txtDimX, txtDimY, txtDimZ
  bool closesAtOnce = false;               // an extent is 0: the dialog closes by itself
};

// Fills the dialog state when it opens.
DimensionsDialogState dimensionsOpen(const Session& s);
// The user left box `axis` (0..2) with `typed` in it.
void dimensionsValidate(DimensionsDialogState& d, int axis, const std::string& typed);
// Closing in any way applies the unit and ratio.
void dimensionsClose(Session& s, const DimensionsDialogState& d);

// Attitude Angles dialog.
void attitudeOpen(Session& s);
void attitudeChange(Session& s, Ui& ui, int axis, int value);  // slider i moved
void attitudeReset(Session& s, Ui& ui);
void attitudeClose(Session& s, Ui& ui);

}  // namespace zpr
