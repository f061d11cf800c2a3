// The batch result table "BatchData.txt": two header rows (names, units) and one
// row per finished batch item, 20 columns at fixed character positions; beside
// it the same rows with the force and moment coefficients and the order of
// accuracy as "BatchData.csv", one header row, for spreadsheets and scripts.
// Built from plain values; no Ui, no Session needed to lay a row out.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "run/coefficients.h"
#include "run/convergence.h"

namespace zpr {

inline constexpr int kBatchColumnCount = 20;
inline constexpr const char* kBatchTableFile = "BatchData.txt";
inline constexpr const char* kBatchCsvFile = "BatchData.csv";

// Column names and units, index 0..19 (columns 1..20).
struct BatchColumn {
  const char* name;
  const char* unit;
};
inline constexpr std::array<BatchColumn, kBatchColumnCount> kBatchColumns{{
    {"Test-Name", "-"},          {"Mach-Number", "-"},         {"Static-Pressure", "Pa"},
    {"Static-Temperature", "K"}, {"Gas-Constant", "J / kg-K"}, {"Specific-Heat-Ratio", "-"},
    {"Dynamic-Pressure", "Pa"},  {"Roll-Angle", "deg"},        {"Pitch-Angle", "deg"},
    {"Yaw-Angle", "deg"},        {"X-Center", "m"},            {"Y-Center", "m"},
    {"Z-Center", "m"},           {"Z-Ground", "m"},            {"X-Force", "N"},
    {"Y-Force", "N"},            {"Z-Force", "N"},             {"X-Moment", "Nm"},
    {"Y-Moment", "Nm"},          {"Z-Moment", "Nm"},
}};

// What one data row reports about a finished item.
struct BatchRow {
  std::string testName;  // the test file's name, ".tst" included
  TunnelSettings settings;
  ModelValues model;  // size, attitude, offset, grid spacing and grounding
  std::array<double, 3> forces{0, 0, 0};   // N, as integrated (drag is -x)
  std::array<double, 3> moments{0, 0, 0};  // N m
  CoefficientReference reference;          // what the coefficients are taken of
  // The forces of the monitor's last window (means and swings), nothing
  // without a history; and the rule that ended the run, nothing at its stop time.
  std::optional<ForceWindow> window;
  std::optional<SettledBy> settledBy;
};

// The row of the item that has just finished in `s`.
BatchRow BatchRowOf(const Session& s, const std::string& testName);

// The 20 column texts of a data row in their number formats.
std::array<std::string, kBatchColumnCount> BatchRowTexts(const BatchRow& row);

// One table row on one line: column i's text, then blanks up to character
// position 20 i (from 1), or a single blank when the text already reached that
// position (a long test name), so that every text is followed by at least one
// blank. The row ends with CR, then CR LF.
std::string BatchTableLine(const std::array<std::string, kBatchColumnCount>& texts);

// The table's two header rows (names, then units).
std::string BatchTableHeader();

// The CSV header row and a data row: the table's 20 columns (names with their
// units, the row's texts), the six coefficients (empty without a reference) and
// the order of accuracy the item ran at; then the mean and the swing of each
// coefficient over the monitor's last window, how the run ended ("steady",
// "mean" or "stop time") and the further scheme choices (Steady: 0 or 1).
std::string BatchCsvHeader();
std::string BatchCsvLine(const BatchRow& row);

// The test file's name of a setup file's name: the name without its extension,
// then ".tst" ("Wing M0.8.stp" -> "Wing M0.8.tst").
std::string BatchTestName(const std::string& setupFileName);

// "BatchData.txt" of one batch, and with a CSV file given, its "BatchData.csv".
// Every change rewrites each whole file through a temporary file renamed over it,
// so an interrupted batch leaves the rows of every item that finished. The rows
// stand in the order of their items' indices.
class BatchTable {
 public:
  // One item's row as both files hold it.
  struct RowTexts {
    std::string text, csv;
  };

  explicit BatchTable(std::filesystem::path file, std::filesystem::path csvFile = {})
      : file_(std::move(file)), csvFile_(std::move(csvFile)) {}
  // The table and its CSV file of a batch whose results go to `folder`.
  static BatchTable InFolder(const std::filesystem::path& folder) {
    return BatchTable(folder / kBatchTableFile, folder / kBatchCsvFile);
  }

  // Index 0 or below starts the table anew with its two header rows; a positive
  // index appends `row` as the data row of that item. Throws FileError; a row
  // that could not be written is not kept.
  void AppendBatchData(int index, const BatchRow& row = {});
  // Starts the table anew with its header rows and the rows an earlier run of
  // the same batch wrote for the items it finished, by index (zpr-run
  // --resume). Throws FileError.
  void Resume(std::map<int, RowTexts> finished);

  const std::filesystem::path& file() const { return file_; }
  std::string text() const;
  const std::filesystem::path& csvFile() const { return csvFile_; }
  int dataRows() const { return int(rows_.size()); }

 private:
  // Writes both files with `rows`; they become the table's once written.
  void write(std::map<int, RowTexts> rows);

  std::filesystem::path file_, csvFile_;
  bool headed_ = false;  // started with its header rows (a row file of --rows-only is not)
  std::map<int, RowTexts> rows_;
};

}  // namespace zpr
