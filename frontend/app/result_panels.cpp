/*
 * Turns the results of the last refresh into the texts of the force panel and the legend, kept in
 * s.panels. Nothing here sends a notice, so the caller has to ask for the redraw. The force panel
 * is first filled with the single refresh's values, which the window means then replace if the
 * test settled in the mean. The legend starts from plain numbered labels, and the shown property's
 * range overwrites them when it has one.
 */
#include "app/result_panels.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/format.h"
#include "run/coefficients.h"
#include "run/convergence.h"
#include "run/run.h"

namespace zpr {

namespace {

// A test that settled in the mean shows the means over the monitor's last
// window, each with its swing: a single refresh of a swinging flow is no answer.
// False (nothing written) for any other test.
bool writeMeanForcePanel(Session& s) {
  const std::optional<ForceWindow> w =
      s.run.settledBy == SettledBy::Mean ? LastWindow(s.history, s.settle.refreshes) : std::nullopt;
  if (!w) return false;
  auto text = [](double mean, double swing) {
    // Adding 0.0 turns a negative zero, such as a negated zero drag, into a plain zero. The swing
    // is a width, so its sign is dropped.
    return fmt::sci3(mean + 0.0) + " \u00b1" + fmt::sci3(std::fabs(swing));
  };
  auto& stats = s.panels.stats;
  stats[0] = "Mean Force (N)";
  stats[7] = "Mean Moment (Nm)";
  stats[2] = text(-w->forces[0], w->forceSwing[0]);
  stats[4] = text(w->forces[1], w->forceSwing[1]);
  stats[6] = text(w->forces[2], w->forceSwing[2]);
  // Slots 9, 11 and 13, the same ones WriteForcePanel fills with the single refresh's moments.
  for (int k = 0; k < 3; ++k) stats[9 + 2 * k] = text(w->moments[k], w->momentSwing[k]);
  const std::optional<WindowCoefficients> c = WindowCoefficientsOf(*w, CoefficientReferenceOf(s));
  for (int k = 0; k < 3; ++k) {
    s.panels.coefficients[k] = c ? text(c->mean.forces[k], c->swing.forces[k]) : std::string();
    s.panels.coefficients[3 + k] = c ? text(c->mean.moments[k], c->swing.moments[k]) : std::string();
  }
  s.panels.meansShown = true;
  return true;
}

}  // namespace

// The areas must be written before the early return, since the mean panel leaves their slots
// alone.
void WriteForcePanel(Session& s) {
  const TestResults& r = s.results;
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
  if (writeMeanForcePanel(s)) return;
  s.panels.meansShown = false;
  // An earlier test may have left the mean headings in these slots.
  stats[0].clear();  // the headings as designed
  stats[7].clear();
  const std::optional<Coefficients> c = CoefficientsOf(r.forces, r.moments, CoefficientReferenceOf(s));
  for (int k = 0; k < 3; ++k) {
    s.panels.coefficients[k] = c ? text(c->forces[k]) : std::string();
    s.panels.coefficients[3 + k] = c ? text(c->moments[k]) : std::string();
  }
}

void ResetLegendLabels(Session& s) {
  for (int i = 0; i <= kLevelCount; ++i) s.panels.scaleLabels[i] = fmt::fixed(double(i), 3);
}

// On false, earlier labels and visibility stay as they are; nothing is hidden here.
bool WriteLegendForShownProperty(Session& s) {
  if (!ShownPropertyHasLegend(s)) return false;
  const int p = s.display.shownProperty;
  const float min = s.results.propertyMin[p], max = s.results.propertyMax[p];
  // Labels fall from max in tenths of the range: with min 2 and max 7 the divisor is 2, so i = 0
  // gives 7.000, i = 4 gives 5.000 and i = 10 gives 2.000.
  for (int i = 0; i <= kLevelCount; ++i)
    s.panels.scaleLabels[i] = fmt::fixed(max - float(i) / (10.0f / (max - min)), 3);
  s.panels.legendVisible = true;
  s.panels.statsVisible = true;
  s.panels.tagger = kPropertyTags[p];
  return true;
}

}  // namespace zpr
