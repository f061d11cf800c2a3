// Display controls back to their starting positions.
#include "app/app.h"
#include "app/control_rules.h"

namespace zpr {

// The chkBack box is not stored on its own: the shell shows it ticked when
// twoSidedLighting or badCellsBlack is set, which is what the box's click
// handler leaves behind in every state.
void ResetDisplayControls(Session& s, Ui& ui, DisplayPurpose purpose) {
  DisplaySettings& d = s.display;
  s.modelValues.opacity = view::opacityOfTransparency(0);
  d.cutPosition = view::cutPositionOfBar(view::kCutBarMiddle);
  d.showFine = d.showCoarse = d.cutPlaneShown = false;
  d.showParticles = false;
  d.showNormals = false;
  s.modelValues.groundPlaneShown = false;
  d.twoSidedLighting = false;
  d.badCellsBlack = false;

  switch (purpose) {
    case DisplayPurpose::Clear:
    case DisplayPurpose::NewModel:
      d.twoSidedLighting = true;
      d.colorFacets = false;
      break;
    case DisplayPurpose::LoadedSetup:
      d.colorFacets = false;
      break;
    case DisplayPurpose::LoadedTest:  // the refresh that follows turns two-sided lighting off
      d.badCellsBlack = true;
      d.colorFacets = true;
      break;
  }
  ui.notify(Notice::DisplayControls);
  ui.notify(Notice::Lighting);
  ui.notify(Notice::ModelList);
}

}  // namespace zpr
