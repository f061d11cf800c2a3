#include "files/batch_resume.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace zpr {
namespace {

std::optional<std::string> readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// The data rows of a table file: what follows `header`, cut after each `end`.
std::vector<std::string> dataRows(const std::string& text, const std::string& header, const std::string& end) {
  std::vector<std::string> rows;
  if (text.compare(0, header.size(), header) != 0) return rows;
  for (std::size_t from = header.size();;) {
    const std::size_t at = text.find(end, from);
    if (at == std::string::npos) return rows;  // a row cut short is not one
    rows.push_back(text.substr(from, at + end.size() - from));
    from = at + end.size();
  }
}

// How each file's row of `name` begins, up to its second column, as the
// table's own layout puts it.
std::string tablePrefix(const std::string& name) {
  constexpr char kMark = '\x01';  // stands where the second column starts
  std::array<std::string, kBatchColumnCount> texts;
  texts[0] = name;
  texts[1].assign(1, kMark);
  const std::string line = BatchTableLine(texts);
  return line.substr(0, line.find(kMark));
}
std::string csvPrefix(const std::string& name) {
  // The same row with and without the name differ by the name's field alone.
  BatchRow named, unnamed;
  named.testName = name + ".tst";
  unnamed.testName = ".tst";
  const std::string with = BatchCsvLine(named), without = BatchCsvLine(unnamed);
  return with.substr(0, with.size() - without.size()) + ',';
}

// Each row given to the item whose prefix it starts with, the longest prefix
// winning: a name of 19 characters has a prefix that a longer name's row
// starts with too.
std::map<int, std::string> rowsByItem(const std::vector<std::string>& rows, const std::map<int, std::string>& prefixes) {
  std::map<int, std::string> byItem;
  for (const std::string& row : rows) {
    int best = 0;
    std::size_t bestLength = 0;
    for (const auto& [index, prefix] : prefixes) {
      if (prefix.size() > bestLength && row.compare(0, prefix.size(), prefix) == 0) {
        best = index;
        bestLength = prefix.size();
      }
    }
    if (bestLength > 0) byItem[best] = row;
  }
  return byItem;
}

}  // namespace

std::map<int, BatchTable::RowTexts> EarlierRows(const BatchTable& table, const std::map<int, std::string>& names) {
  std::map<int, BatchTable::RowTexts> found;
  const std::optional<std::string> text = readText(table.file());
  if (!text) return found;
  std::map<int, std::string> tablePrefixes, csvPrefixes;
  for (const auto& [index, name] : names) {
    tablePrefixes[index] = tablePrefix(name);
    csvPrefixes[index] = csvPrefix(name);
  }
  const std::map<int, std::string> rows = rowsByItem(dataRows(*text, BatchTableHeader(), "\r\r\n"), tablePrefixes);
  std::map<int, std::string> csvRows;
  if (!table.csvFile().empty()) {
    const std::optional<std::string> csv = readText(table.csvFile());
    if (!csv) return found;
    csvRows = rowsByItem(dataRows(*csv, BatchCsvHeader(), "\n"), csvPrefixes);
  }
  for (const auto& [index, row] : rows) {
    const auto csv = csvRows.find(index);
    if (!table.csvFile().empty() && csv == csvRows.end()) continue;
    found[index] = {row, csv == csvRows.end() ? std::string() : csv->second};
  }
  return found;
}

}  // namespace zpr
