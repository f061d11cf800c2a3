// The convergence monitor: tells from the force history when a test's forces
// have stopped moving, so that a run can end before its stop time.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "run/coefficients.h"

namespace zpr {

// The spread (largest minus smallest) of the drag and of the lift over the
// last `refreshes` points of the history (fewer when it holds fewer), the
// larger of the two divided by the latest drag. The lift is taken relative to
// the drag so that a body without lift can settle. Nothing with fewer than two
// points.
std::optional<double> ForceChange(const std::vector<HistoryPoint>& history, int refreshes);

// The forces of the last `refreshes` points of the history (fewer when it holds
// fewer): their means, and their swings (half of largest minus smallest).
struct ForceWindow {
  int points = 0;
  std::array<double, 3> forces{0, 0, 0}, moments{0, 0, 0};          // means, N and N m
  std::array<double, 3> forceSwing{0, 0, 0}, momentSwing{0, 0, 0};  // N and N m
};
// Nothing for an empty history.
std::optional<ForceWindow> LastWindow(const std::vector<HistoryPoint>& history, int refreshes);

// The coefficients of a window's means, and of its swings (all positive).
struct WindowCoefficients {
  Coefficients mean, swing;
};
// Nothing when the reference has nothing to divide by.
std::optional<WindowCoefficients> WindowCoefficientsOf(const ForceWindow& w, const CoefficientReference& ref);

// The mean rule's measure over the last 2K points (K = `refreshes`): the
// largest of the differences between the mean drag, and the mean lift, of the
// last K points and of the K before them, and of the drift of drag and lift
// over the 2K points (the least-squares slope per refresh times K, and the
// x^2 coefficient of a least-squares parabola times K^2), all relative to the
// mean drag of the last K. A flow that swings about a fixed mean passes; one
// that drifts, however slowly, jumps late, or swings slower than the windows
// (two windows either side of a crest agree and show no slope) does not.
// Nothing with fewer than 2K points.
std::optional<double> MeanChange(const std::vector<HistoryPoint>& history, int refreshes);

// What the monitor finds at the end of a history: the rule that holds (the
// steady spread rule first, then the mean rule), with the measures it judged
// and the last window. `minimumRunTime` (s) is the run time the last point must
// have reached (two flow passes): before it nothing has settled. Any driver
// of a run may call it after each refresh.
struct SettleJudgement {
  std::optional<SettledBy> by;
  std::optional<double> spread;      // ForceChange over K
  std::optional<double> meanChange;  // MeanChange over K
  std::optional<ForceWindow> window;
};
SettleJudgement JudgeSettle(const std::vector<HistoryPoint>& history, const SettleSettings& settings,
                            double minimumRunTime);

// JudgeSettle of the session's history, two flow passes of its body as the
// minimum; the rule that holds, if any.
std::optional<SettledBy> ForcesSettled(const Session& s, const SettleSettings& settings);

// The monitor's settings for a stop when settled: the program's tolerance, or
// `tolerance` when one is given; nothing when that is not a number above zero.
std::optional<SettleSettings> StopWhenSettled(std::optional<double> tolerance = std::nullopt);

// "Forces settled at T s (change below E over K refreshes)."
std::string SettledLine(float runTime, const SettleSettings& settings);
// The same at a moment given as text: "0.0114 s", "140 cycles".
std::string SettledLine(const std::string& at, const SettleSettings& settings);
// "Mean forces settled at T s (means of two windows of K refreshes agree
// within E; drag swings +-x %)." with the swing of the history's last window.
std::string MeanSettledLine(float runTime, const SettleSettings& settings, const std::vector<HistoryPoint>& history);
std::string MeanSettledLine(const std::string& at, const SettleSettings& settings,
                            const std::vector<HistoryPoint>& history);
// The line of the rule that held, at a moment given as text.
std::string SettledLine(SettledBy by, const std::string& at, const SettleSettings& settings,
                        const std::vector<HistoryPoint>& history);

// The log line at Start Test with the stop when settled on: the tolerance and
// the two rules.
std::string SettleRuleLine(const SettleSettings& settings);

// How a run ended, as the batch table's CSV names it: "steady", "mean" or
// "stop time".
const char* EndingName(std::optional<SettledBy> by);

}  // namespace zpr
