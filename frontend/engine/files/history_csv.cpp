#include "files/history_csv.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/file_io.h"

namespace zpr {
namespace {

// Shortest text that reads back as the same number.
template <typename T>
void append(std::string& out, T v) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

std::string historyCsv(const std::vector<HistoryPoint>& history) {
  std::string out = kHistoryHeader;
  out += '\n';
  for (const HistoryPoint& h : history) {
    append(out, static_cast<float>(h.runTime));  // the run time is kept in single precision
    for (double f : h.forces) out += ',', append(out, f);
    for (double m : h.moments) out += ',', append(out, m);
    out += ',';
    append(out, h.liftToDrag);
    out += '\n';
  }
  return out;
}

void WriteHistoryCsv(const std::vector<HistoryPoint>& history, const std::string& path) {
  AtomicFile file(path);
  file.write(historyCsv(history));
  file.commit();
}

std::string historyPathFor(const std::string& testPath) {
  std::filesystem::path p(testPath);
  return (p.parent_path() / (p.stem().string() + "_history.csv")).string();
}

std::optional<std::vector<HistoryPoint>> ReadHistoryCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != kHistoryHeader) return std::nullopt;
  std::vector<HistoryPoint> history;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    double v[8];
    const char* p = line.data();
    const char* end = p + line.size();
    for (int i = 0; i < 8; ++i) {
      auto r = std::from_chars(p, end, v[i]);
      if (r.ec != std::errc{}) return std::nullopt;
      p = r.ptr;
      if (i < 7) {
        if (p == end || *p != ',') return std::nullopt;
        ++p;
      }
    }
    if (p != end) return std::nullopt;
    history.push_back({v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]}, v[7]});
  }
  return history;
}

}  // namespace zpr
