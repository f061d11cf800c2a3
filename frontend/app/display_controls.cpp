// Display controls back to their starting positions.
#include "app/app.h"

namespace zpr {

// The chkBack box is not stored on its own: the shell shows it ticked when
// twoSidedLighting or badCellsBlack is set, which is what the box's click
// handler leaves behind in every state.
void ResetDisplayControls(Session& s, Ui& ui, int purpose) {
  DisplaySettings& d = s.display;
  s.modelValues.opacity = 1;  // sldTrans 0
  d.cutPosition = 125;        // vsbCut 126
  d.showFine = d.showCoarse = d.cutPlaneShown = false;
  d.showParticles = false;
  d.showNormals = false;
  s.modelValues.groundPlaneShown = false;
  d.twoSidedLighting = false;
  d.badCellsBlack = false;

  switch (purpose) {
    case 0:  // Clear
    case 1:  // a new STL model
      d.twoSidedLighting = true;
      d.colorFacets = false;
      break;
    case 2:  // a setup file
      d.colorFacets = false;
      break;
    case 3:  // a test file or a batch step; the refresh that follows turns two-sided lighting off
      d.badCellsBlack = true;
      d.colorFacets = true;
      break;
    default:
      break;
  }
  ui.notify(Notice::DisplayControls);
  ui.notify(Notice::Lighting);
  ui.notify(Notice::ModelList);
}

}  // namespace zpr
