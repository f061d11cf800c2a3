// The force history of a test as CSV: a header row, one row per refresh, SI
// units, a point as decimal separator whatever the locale.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/session.h"

namespace zpr {

inline constexpr const char* kHistoryHeader =
    "run time (s),Fx (N),Fy (N),Fz (N),Mx (N m),My (N m),Mz (N m),lift-to-drag";

// The CSV text of a history.
std::string historyCsv(const std::vector<HistoryPoint>& history);

// Writes the history through an atomic write; throws FileError.
void WriteHistoryCsv(const std::vector<HistoryPoint>& history, const std::string& path);

// The history file that goes with a test file: NAME.tst -> NAME_history.csv.
std::string historyPathFor(const std::string& testPath);

// Reads a history written by WriteHistoryCsv; nothing when the file is missing,
// unreadable or not such a history.
std::optional<std::vector<HistoryPoint>> ReadHistoryCsv(const std::string& path);

}  // namespace zpr
