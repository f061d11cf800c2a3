/*
 * Judges from a run's force history whether drag and lift have stopped moving, and words the
 * result for the log. Two measures feed the judgement: the spread within the last window of K
 * points, and the change of the means, slope and curvature over the last two windows. JudgeSettle
 * computes both and compares them with the tolerance, the spread first; ForcesSettled applies it
 * to a session once two flow passes are done. No state is kept between calls, so each judgement
 * depends only on the history and settings passed in.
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

// Drag acts along -x, so the sign is turned here once for both rules.
double dragOf(const HistoryPoint& p) { return -p.forces[0]; }
double liftOf(const HistoryPoint& p) { return p.forces[2]; }

// The range must hold at least one point: an empty one would divide zero by zero.
template <class Get>
double meanOf(std::vector<HistoryPoint>::const_iterator from, std::vector<HistoryPoint>::const_iterator to, Get get) {
  double sum = 0;
  for (auto it = from; it != to; ++it) sum += get(*it);
  return sum / double(to - from);
}

// The least-squares slope per point of get() over [from, to).
template <class Get>
double slopeOf(std::vector<HistoryPoint>::const_iterator from, std::vector<HistoryPoint>::const_iterator to, Get get) {
  const double n = double(to - from), xMean = (n - 1) / 2, yMean = meanOf(from, to, get);
  double sxy = 0, sxx = 0;
  for (auto it = from; it != to; ++it) {
    // Places are counted from the middle, so they sum to zero: four points sit at -1.5, -0.5, 0.5
    // and 1.5, and sxx is 5.
    const double x = double(it - from) - xMean;
    sxy += x * (get(*it) - yMean);
    sxx += x * x;
  }
  // A single point has sxx 0 and no slope to speak of.
  return sxx > 0 ? sxy / sxx : 0;
}

// The coefficient of x^2 of the least-squares parabola of get() over [from, to)
// against the point's place from the middle: large where a swing slower than
// the points turns, which the slope there misses.
template <class Get>
double curvatureOf(std::vector<HistoryPoint>::const_iterator from, std::vector<HistoryPoint>::const_iterator to,
                   Get get) {
  // With x centred the odd sums vanish: the normal equations of a + b x + c x^2
  // leave c = (n Sx2y - Sx2 Sy) / (n Sx4 - Sx2^2).
  const double n = double(to - from), xMean = (n - 1) / 2;
  double sx2 = 0, sx4 = 0, sy = 0, sx2y = 0;
  for (auto it = from; it != to; ++it) {
    const double x = double(it - from) - xMean, y = get(*it);
    sx2 += x * x, sx4 += x * x * x * x, sy += y, sx2y += x * x * y;
  }
  // Zero for two points, which fix no parabola. For three points with values 1, 0, 1: sx2 and sx4
  // are 2, d is 3 x 2 - 4 = 2, and the result is (3 x 2 - 2 x 2) / 2 = 1.
  const double d = n * sx4 - sx2 * sx2;
  return d > 0 ? (n * sx2y - sx2 * sy) / d : 0;
}

// `change` relative to `drag`: nothing that moves is settled against no drag.
double relative(double change, double drag) {
  // Tested before the drag, so that no change against no drag gives 0; any change against no drag
  // gives infinity, which no finite tolerance accepts.
  if (change == 0) return 0;
  return drag != 0 ? change / std::fabs(drag) : INFINITY;
}

}  // namespace

std::optional<double> ForceChange(const std::vector<HistoryPoint>& history, int refreshes) {
  // The window shrinks to a short history but never below two points, since one point has no
  // spread.
  const std::size_t n = std::min(history.size(), std::size_t(std::max(refreshes, 2)));
  if (n < 2) return std::nullopt;
  double dragLo = INFINITY, dragHi = -INFINITY, liftLo = INFINITY, liftHi = -INFINITY;
  for (auto it = history.end() - std::ptrdiff_t(n); it != history.end(); ++it) {
    const double drag = dragOf(*it), lift = liftOf(*it);
    dragLo = std::min(dragLo, drag), dragHi = std::max(dragHi, drag);
    liftLo = std::min(liftLo, lift), liftHi = std::max(liftHi, lift);
  }
  const double spread = std::max(dragHi - dragLo, liftHi - liftLo);
  if (spread == 0) return 0.0;  // nothing moves, whatever the drag
  // The latest drag is the scale, not the mean. With drag between 10 and 10.5, lift between 1 and
  // 1.2 and a latest drag of 10, the result is 0.5 / 10 = 0.05.
  const double drag = std::fabs(history.back().forces[0]);
  return drag > 0 ? spread / drag : INFINITY;
}

std::optional<ForceWindow> LastWindow(const std::vector<HistoryPoint>& history, int refreshes) {
  // One point is enough here, unlike in ForceChange: its mean is itself and its swing is 0.
  const std::size_t n = std::min(history.size(), std::size_t(std::max(refreshes, 1)));
  if (n == 0) return std::nullopt;
  ForceWindow w;
  w.points = int(n);
  const auto from = history.end() - std::ptrdiff_t(n), to = history.end();
  for (int k = 0; k < 3; ++k) {
    const auto force = [k](const HistoryPoint& p) { return p.forces[k]; };
    const auto moment = [k](const HistoryPoint& p) { return p.moments[k]; };
    w.forces[k] = meanOf(from, to, force);
    w.moments[k] = meanOf(from, to, moment);
    const auto [fLo, fHi] = std::minmax_element(from, to, [&](auto& a, auto& b) { return force(a) < force(b); });
    const auto [mLo, mHi] = std::minmax_element(from, to, [&](auto& a, auto& b) { return moment(a) < moment(b); });
    // Half the full range, so forces of 9, 11 and 10 give a mean of 10 and a swing of 1.
    w.forceSwing[k] = (force(*fHi) - force(*fLo)) / 2;
    w.momentSwing[k] = (moment(*mHi) - moment(*mLo)) / 2;
  }
  return w;
}

std::optional<WindowCoefficients> WindowCoefficientsOf(const ForceWindow& w, const CoefficientReference& ref) {
  const std::optional<Coefficients> mean = CoefficientsOf(w.forces, w.moments, ref);
  // The swings go through the same division as the means, so the two can be compared directly.
  std::optional<Coefficients> swing = CoefficientsOf(w.forceSwing, w.momentSwing, ref);
  if (!mean || !swing) return std::nullopt;
  swing->forces[0] = std::fabs(swing->forces[0]);  // the drag's sign turns with the axis
  return WindowCoefficients{*mean, *swing};
}

std::optional<double> MeanChange(const std::vector<HistoryPoint>& history, int refreshes) {
  const std::ptrdiff_t k = std::max(refreshes, 2);
  // Both windows must be full; a shorter history gives no measure rather than one from uneven
  // windows.
  if (std::ptrdiff_t(history.size()) < 2 * k) return std::nullopt;
  const auto first = history.end() - 2 * k, second = history.end() - k, end = history.end();
  const double drag = meanOf(second, end, dragOf);
  double change = 0;
  for (const auto get : {dragOf, liftOf}) {
    // The largest measure over drag and lift wins. With K = 2 and drags 10, 10, 12, 12 the means
    // differ by 2, the slope of 0.8 gives 1.6 and the curvature is 0, so the change is 2 and the
    // result 2 / 12, about 0.17.
    change = std::max(change, std::fabs(meanOf(second, end, get) - meanOf(first, second, get)));
    change = std::max(change, std::fabs(slopeOf(first, end, get)) * double(k));
    // K squared turns the x^2 coefficient into a force: the parabola's rise from the middle to K
    // points away, about the end of the span.
    change = std::max(change, std::fabs(curvatureOf(first, end, get)) * double(k) * double(k));
  }
  return relative(change, drag);
}

SettleJudgement JudgeSettle(const std::vector<HistoryPoint>& history, const SettleSettings& settings,
                            double minimumRunTime) {
  SettleJudgement j;
  const int k = windowOf(settings);
  j.window = LastWindow(history, k);
  // ForceChange would accept a partly filled window, so the full K points are required here before
  // the steady rule may hold.
  if (std::ptrdiff_t(history.size()) >= k) j.spread = ForceChange(history, k);
  j.meanChange = MeanChange(history, k);
  // The measures are already filled in, so a caller can show them while it is still too early to
  // settle.
  if (history.empty() || history.back().runTime < minimumRunTime) return j;
  // The comparisons are strict, and the spread is tried first: when both rules hold, the steady
  // one is reported.
  if (j.spread && *j.spread < settings.tolerance) j.by = SettledBy::Steady;
  else if (j.meanChange && *j.meanChange < settings.tolerance) j.by = SettledBy::Mean;
  return j;
}

std::optional<SettledBy> ForcesSettled(const Session& s, const SettleSettings& settings) {
  // The run time is single precision: the two passes are judged in it too.
  // Steady cycles carry no start-up waves across the body: the two windows suffice.
  if (!s.settings.scheme.steady && double(s.settings.runTime) < 2 * FlowPassTime(s)) return std::nullopt;
  // The run time has been checked above, so a minimum of minus infinity turns off the check in
  // JudgeSettle.
  return JudgeSettle(s.history, settings, -INFINITY).by;
}

std::string SettledLine(float runTime, const SettleSettings& settings) {
  return SettledLine(fmt::fixed(runTime, 4) + " s", settings);
}

// Prints the window from windowOf, the one that was judged: a setting of 1 refresh reads as 2.
std::string SettledLine(const std::string& at, const SettleSettings& settings) {
  return "Forces settled at " + at + " (change below " + fmt::sci3(settings.tolerance) +
         " over " + fmt::integer(windowOf(settings)) + " refreshes).";
}

std::string MeanSettledLine(float runTime, const SettleSettings& settings, const std::vector<HistoryPoint>& history) {
  return MeanSettledLine(fmt::fixed(runTime, 4) + " s", settings, history);
}

std::string MeanSettledLine(const std::string& at, const SettleSettings& settings,
                            const std::vector<HistoryPoint>& history) {
  const std::optional<ForceWindow> w = LastWindow(history, windowOf(settings));
  const double drag = w ? -w->forces[0] : 0;
  // Half-range as a percentage of the mean drag: a swing of 0.5 N about 10 N prints 5.00. An empty
  // history or zero mean drag prints 0.00 instead of dividing by zero.
  const double swing = w && drag != 0 ? 100 * w->forceSwing[0] / std::fabs(drag) : 0;
  return "Mean forces settled at " + at + " (means of two windows of " +
         fmt::integer(windowOf(settings)) + " refreshes agree within " + fmt::sci3(settings.tolerance) +
         "; drag swings +-" + fmt::fixed(swing, 2) + " %).";
}

std::string SettledLine(SettledBy by, const std::string& at, const SettleSettings& settings,
                        const std::vector<HistoryPoint>& history) {
  return by == SettledBy::Steady ? SettledLine(at, settings) : MeanSettledLine(at, settings, history);
}

std::string SettleRuleLine(const SettleSettings& settings) {
  const std::string k = fmt::integer(windowOf(settings)), e = fmt::sci3(settings.tolerance);
  return "Stop when settled at tolerance " + e + ": drag and lift within it over the last " + k +
         " refreshes, or the means of the last two windows of " + k +
         " refreshes within it and no drift, after two flow passes.";
}

// No rule held means the run was not ended by the monitor, which is named as the stop time.
const char* EndingName(std::optional<SettledBy> by) {
  if (!by) return "stop time";
  return *by == SettledBy::Steady ? "steady" : "mean";
}

std::optional<SettleSettings> StopWhenSettled(std::optional<double> tolerance) {
  SettleSettings settle;
  settle.stopWhenSettled = true;
  // Without a given tolerance the default one of SettleSettings stays.
  if (!tolerance) return settle;
  // Zero is refused because no change is strictly below it, and infinity because every finite
  // change would be.
  if (!std::isfinite(*tolerance) || !(*tolerance > 0)) return std::nullopt;
  settle.tolerance = *tolerance;
  return settle;
}

}  // namespace zpr
