/*
 * Formats the session's results into panel strings and flags in the same session without notifying
 * the Ui, so callers send the notices after these writes.
 */
#include "app/result_panels.h"

#include <optional>
#include <string>

#include "core/format.h"
#include "run/coefficients.h"
#include "run/run.h"

namespace zpr {

void WriteForcePanel(Session& s) {
  const TestResults& r = s.results;
  // Negating a zero force gives -0.0, and adding +0.0 turns that into +0.0.
  auto text = [](double v) { return fmt::sci3(v + 0.0); };  // never "-0.000e0"
  auto& stats = s.panels.stats;
  stats[2] = text(-r.forces[0]);
  stats[4] = text(r.forces[1]);
  stats[6] = text(r.forces[2]);
  stats[9] = text(r.moments[0]);
  stats[11] = text(r.moments[1]);
  stats[13] = text(r.moments[2]);
  stats[16] = text(r.topArea);
  stats[18] = text(r.frontArea);
  const std::optional<Coefficients> c = CoefficientsOf(r.forces, r.moments, CoefficientReferenceOf(s));
  for (int k = 0; k < 3; ++k) {
    // Empty strings replace coefficients left by an earlier refresh.
    s.panels.coefficients[k] = c ? text(c->forces[k]) : std::string();
    s.panels.coefficients[3 + k] = c ? text(c->moments[k]) : std::string();
  }
}

void ResetLegendLabels(Session& s) {
  for (int i = 0; i <= kLevelCount; ++i) s.panels.scaleLabels[i] = fmt::fixed(double(i), 3);
}

bool WriteLegendForShownProperty(Session& s) {
  if (!ShownPropertyHasLegend(s)) return false;
  const int p = s.display.shownProperty;
  const float min = s.results.propertyMin[p], max = s.results.propertyMax[p];
  // With max 30 and min 10, label 0 is 30, label 5 is 30 - 5 / 0.5 = 20 and label 10 is 10. If max
  // equals min, the divisor is infinite and every label shows max.
  for (int i = 0; i <= kLevelCount; ++i)
    s.panels.scaleLabels[i] = fmt::fixed(max - float(i) / (10.0f / (max - min)), 3);
  s.panels.legendVisible = true;
  s.panels.statsVisible = true;
  s.panels.tagger = kPropertyTags[p];
  return true;
}

}  // namespace zpr
