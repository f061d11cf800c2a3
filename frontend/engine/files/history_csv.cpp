/*
 * Turns a force history into CSV text and back. Writing works out the coefficients of each row
 * from its forces and moments and builds the whole text in memory before handing it to the file.
 * Reading lets the header line decide how many columns a row must have, and one bad row rejects
 * the whole file. Both directions can also go through a path derived from the test file, where a
 * failed read becomes an empty history.
 */
#include "files/history_csv.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "model/file_io.h"

namespace zpr {
namespace {

// Shortest text that reads back as the same number.
template <typename T>
void append(std::string& out, T v) {
  // The shortest text of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // 32 always suffice and the error code needs no check.
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The comma is written even without a value, so an empty cell keeps its place and the row its
// column count.
void appendOptional(std::string& out, const std::optional<double>& v) {
  out += ',';
  if (v) append(out, *v);
}

// The comma-separated fields of a row.
std::vector<std::string_view> fields(std::string_view line) {
  // The views point into the caller's line and hold only while it is unchanged. Empty fields
  // count: "1,,2," gives four, the last one empty.
  std::vector<std::string_view> out;
  for (std::size_t from = 0;;) {
    const std::size_t comma = line.find(',', from);
    out.push_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) return out;
    from = comma + 1;
  }
}

// The whole text must be one number: "1.5" passes, while "1.5x", " 1.5" and an empty text fail.
bool parse(std::string_view text, double& v) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

// The eight old columns, the force change and six coefficients make 15; the residual figures
// follow from index 15 on.
constexpr std::size_t kOldColumns = 8, kColumns = 15, kSteadyColumns = kColumns + kResidualFigures;

}  // namespace

std::string historyCsv(const std::vector<HistoryPoint>& history, const CoefficientReference& ref) {
  // A single point with residuals gives every row the residual columns; points without them get
  // empty cells there.
  const bool steady = std::any_of(history.begin(), history.end(), [](const HistoryPoint& h) { return h.residual.has_value(); });
  std::string out = std::string(kHistoryHeader) + kHistoryAppendedHeader + (steady ? kHistoryResidualHeader : "");
  out += '\n';
  for (const HistoryPoint& h : history) {
    append(out, static_cast<float>(h.runTime));  // the run time is kept in single precision
    for (double f : h.forces) out += ',', append(out, f);
    for (double m : h.moments) out += ',', append(out, m);
    out += ',';
    append(out, h.liftToDrag);
    appendOptional(out, h.change);
    const std::optional<Coefficients> c = CoefficientsOf(h.forces, h.moments, ref);
    for (int k = 0; k < 3; ++k) appendOptional(out, c ? std::optional(c->forces[k]) : std::nullopt);
    for (int k = 0; k < 3; ++k) appendOptional(out, c ? std::optional(c->moments[k]) : std::nullopt);
    if (steady)
      for (int k = 0; k < kResidualFigures; ++k)
        appendOptional(out, h.residual ? std::optional(double((*h.residual)[k])) : std::nullopt);
    out += '\n';
  }
  return out;
}

void WriteHistoryCsv(const std::vector<HistoryPoint>& history, const CoefficientReference& ref,
                     const std::string& path) {
  AtomicFile file(path);
  file.write(historyCsv(history, ref));
  file.commit();
}

// Only the last extension goes: runs/a.b.tst becomes runs/a.b_history.csv.
std::string historyPathFor(const std::string& testPath) {
  std::filesystem::path p(testPath);
  return (p.parent_path() / (p.stem().string() + "_history.csv")).string();
}

void WriteHistoryBeside(const Session& s, const std::string& testPath) {
  WriteHistoryCsv(s.history, CoefficientReferenceOf(s), historyPathFor(testPath));
}

void ReadHistoryBeside(Session& s, const std::string& testPath) {
  // The assignment also happens when the read fails, so the history of an earlier test never stays
  // behind.
  s.history = ReadHistoryCsv(historyPathFor(testPath)).value_or(std::vector<HistoryPoint>{});
}

std::optional<std::vector<HistoryPoint>> ReadHistoryCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string full = std::string(kHistoryHeader) + kHistoryAppendedHeader;
  // The header must match one of the three forms exactly, apart from a trailing carriage return.
  const bool old = line == kHistoryHeader, steady = line == full + kHistoryResidualHeader;
  if (!old && !steady && line != full) return std::nullopt;
  const std::size_t columns = old ? kOldColumns : steady ? kSteadyColumns : kColumns;
  std::vector<HistoryPoint> history;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string_view> f = fields(line);
    if (f.size() != columns) return std::nullopt;
    double v[kOldColumns];
    for (std::size_t i = 0; i < kOldColumns; ++i)
      if (!parse(f[i], v[i])) return std::nullopt;
    // The run time was written as the float it is: read back through a float, it
    // is that float again, not the nearest double to its shortest text.
    HistoryPoint h{double(static_cast<float>(v[0])), {v[1], v[2], v[3]}, {v[4], v[5], v[6]}, v[7], std::nullopt};
    // The appended columns may be empty; the coefficients follow from the forces.
    for (std::size_t i = kOldColumns; i < columns; ++i) {
      // Set only when the cell holds text, hence the emptiness test before each use below.
      double x;
      if (!f[i].empty() && !parse(f[i], x)) return std::nullopt;
      if (i == kOldColumns && !f[i].empty()) h.change = x;
      // The first filled residual cell creates the set, so a row with all of them empty stays
      // without residuals.
      if (i >= kColumns && !f[i].empty()) {
        if (!h.residual) h.residual = Residuals{};
        (*h.residual)[i - kColumns] = float(x);
      }
    }
    history.push_back(h);
  }
  return history;
}

}  // namespace zpr
