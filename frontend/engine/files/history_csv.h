// The force history of a test as CSV: a header row, one row per refresh, SI
// units, a point as decimal separator whatever the locale.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "run/coefficients.h"

namespace zpr {

// The first eight columns, as older files hold them alone; the columns after
// them are appended so that readers of the first eight keep working.
inline constexpr const char* kHistoryHeader =
    "run time (s),Fx (N),Fy (N),Fz (N),Mx (N m),My (N m),Mz (N m),lift-to-drag";
inline constexpr const char* kHistoryAppendedHeader = ",force change,CD,CY,CL,Cl,Cm,Cn";
// A steady test's history has four more: the residual figures relative to its
// first cycle's (time-accurate histories stay as they were).
inline constexpr const char* kHistoryResidualHeader =
    ",residual fine density,residual fine energy,residual coarse density,residual coarse energy";

// The CSV text of a history; the coefficients of every row from `ref` (empty
// cells without one, as the change of a first row).
std::string historyCsv(const std::vector<HistoryPoint>& history, const CoefficientReference& ref);

// Writes the history through an atomic write; throws FileError.
void WriteHistoryCsv(const std::vector<HistoryPoint>& history, const CoefficientReference& ref,
                     const std::string& path);

// The history file that goes with a test file: NAME.tst -> NAME_history.csv.
std::string historyPathFor(const std::string& testPath);

// The session's history and coefficients beside the test file at `testPath`;
// throws FileError.
void WriteHistoryBeside(const Session& s, const std::string& testPath);

// The history beside the test file at `testPath` as the session's, as loading
// the test restores it: empty when there is none or it cannot be read.
void ReadHistoryBeside(Session& s, const std::string& testPath);

// Reads a history written by WriteHistoryCsv (or an older one of eight
// columns, or one of a steady test with its residuals); nothing when the file is missing, unreadable or not such a history.
std::optional<std::vector<HistoryPoint>> ReadHistoryCsv(const std::string& path);

}  // namespace zpr
