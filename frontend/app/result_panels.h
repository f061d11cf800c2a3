// The texts of the window's panels after a refresh: the force panel (forces,
// moments, areas, coefficients) and the legend (labels, tagger, visibility).
// Only the window shows them; the engine's refresh leaves them alone.
#pragma once

#include "core/session.h"

namespace zpr {

// The force panel's texts from the results of the last refresh: "0.000e0"
// forms, the drag as -Fx; the coefficients empty without a reference.
void WriteForcePanel(Session& s);
// The eleven legend labels 0.000 .. 10.000 (no levels yet).
void ResetLegendLabels(Session& s);
// The legend labels (the shown property's maximum down to its minimum), tagger
// and visibility; false (and nothing changed) when the property has no range.
bool WriteLegendForShownProperty(Session& s);

}  // namespace zpr
