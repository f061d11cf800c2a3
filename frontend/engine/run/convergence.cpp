/*
 * Judges from the force history whether a run's forces have levelled off. ForceChange measures the
 * spread over the last points, and ForcesSettled holds it against the tolerance once the window is
 * full and enough time has run.
 */
#include "run/convergence.h"

#include <algorithm>
#include <cmath>

#include "core/format.h"
#include "core/tunnel.h"
#include "run/coefficients.h"

namespace zpr {
namespace {

// A window of one point has no change: it always takes two.
int windowOf(const SettleSettings& settings) { return std::max(settings.refreshes, 2); }

}  // namespace

std::optional<double> ForceChange(const std::vector<HistoryPoint>& history, int refreshes) {
  const std::size_t n = std::min(history.size(), std::size_t(std::max(refreshes, 2)));
  if (n < 2) return std::nullopt;
  double dragLo = INFINITY, dragHi = -INFINITY, liftLo = INFINITY, liftHi = -INFINITY;
  for (auto it = history.end() - std::ptrdiff_t(n); it != history.end(); ++it) {
    const double drag = -it->forces[0], lift = it->forces[2];
    dragLo = std::min(dragLo, drag), dragHi = std::max(dragHi, drag);
    liftLo = std::min(liftLo, lift), liftHi = std::max(liftHi, lift);
  }
  const double spread = std::max(dragHi - dragLo, liftHi - liftLo);
  // Also keeps a body with no drag and no movement from dividing 0 by 0.
  if (spread == 0) return 0.0;  // nothing moves, whatever the drag
  const double drag = std::fabs(history.back().forces[0]);
  // Drags of 10 and 10.2 with a steady lift give 0.2 / 10.2, about 0.02. Movement without drag
  // gives infinity, which stays above any tolerance.
  return drag > 0 ? spread / drag : INFINITY;
}

bool ForcesSettled(const Session& s, const SettleSettings& settings) {
  const std::vector<HistoryPoint>& h = s.history;
  // ForceChange accepts a shorter history, so the full window is required here.
  if (h.size() < std::size_t(windowOf(settings))) return false;
  const std::optional<double> change = ForceChange(h, windowOf(settings));
  return change && *change < settings.tolerance && double(s.settings.runTime) >= 2 * FlowPassTime(s);
}

std::string SettledLine(float runTime, const SettleSettings& settings) {
  return "Forces settled at " + fmt::fixed(runTime, 4) + " s (change below " + fmt::sci3(settings.tolerance) +
         " over " + fmt::integer(windowOf(settings)) + " refreshes).";
}

std::optional<SettleSettings> StopWhenSettled(std::optional<double> tolerance) {
  SettleSettings settle;
  settle.stopWhenSettled = true;
  if (!tolerance) return settle;
  // Infinity and NaN are refused too.
  if (!std::isfinite(*tolerance) || !(*tolerance > 0)) return std::nullopt;
  settle.tolerance = *tolerance;
  return settle;
}

}  // namespace zpr
