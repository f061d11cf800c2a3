// The session's log as lines (WriteLog separates them with carriage returns).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/session.h"

namespace zpr::testing {

// Splits log text at carriage returns and drops empty lines. logHas searches the result for an
// exact, whole-line match, so part of a line is not found.
inline std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> out;
  std::string line;
  for (char c : log) {
    if (c == '\r') {
      if (!line.empty()) out.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // Text after the last carriage return counts too: "a\r\rb" gives "a" and "b".
  if (!line.empty()) out.push_back(line);
  return out;
}
inline std::vector<std::string> logLines(const Session& s) { return logLines(s.logText); }

inline bool logHas(const Session& s, const std::string& line) {
  const auto lines = logLines(s);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace zpr::testing
