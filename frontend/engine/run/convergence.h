// The convergence monitor: tells from the force history when a test's forces
// have stopped moving, so that a run can end before its stop time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/session.h"

namespace zpr {

// The spread (largest minus smallest) of the drag and of the lift over the
// last `refreshes` points of the history (fewer when it holds fewer), the
// larger of the two divided by the latest drag. The lift is taken relative to
// the drag so that a body without lift can settle. Nothing with fewer than two
// points.
std::optional<double> ForceChange(const std::vector<HistoryPoint>& history, int refreshes);

// Whether the history ending at the session's run time has settled: a full
// window of `settings.refreshes` points, a change below the tolerance, and at
// least two flow passes since the start.
bool ForcesSettled(const Session& s, const SettleSettings& settings);

// The monitor's settings for a stop when settled: the program's tolerance, or
// `tolerance` when one is given; nothing when that is not a number above zero.
std::optional<SettleSettings> StopWhenSettled(std::optional<double> tolerance = std::nullopt);

// "Forces settled at T s (change below E over K refreshes)."
std::string SettledLine(float runTime, const SettleSettings& settings);

}  // namespace zpr
