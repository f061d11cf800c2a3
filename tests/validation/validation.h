// Shared pieces of the validation cases: pressure from a cell's conserved state,
// the report lines the README's table is copied from, the pressure pictures, and
// a body case driven through the menu commands from an STL file to the saved flow.
#pragma once

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "support/fake_ui.h"
#include "support/temp_folder.h"

namespace zpr::validation {

inline constexpr float kGamma = 1.4f;

// The folder of the test program: libzpr-cpu.so is loaded from beside it, as the
// program loads it, and the pictures go to validation/ next to it (in the build tree,
// build/validation).
std::filesystem::path programFolder();

// Pressure in the solver's units (free-stream density x speed of sound squared) of
// one cell's conserved state; times gamma it is the ratio to the free-stream pressure.
inline double pressure(const float* q, double gamma = kGamma) {
  const double rho = q[0], u = q[1] / rho, v = q[2] / rho, w = q[3] / rho;
  return (gamma - 1) * (q[4] - 0.5 * rho * (u * u + v * v + w * w));
}

// One printed result line ("VALIDATION | case | quantity | reference (source) |
// value | error"), also recorded as test properties. Returns the relative error.
double report(const std::string& caseName, const std::string& quantity, double value, double reference,
              const std::string& source, const std::string& unit = "");
// A value without a reference held against it (printed and recorded only).
void note(const std::string& caseName, const std::string& quantity, double value, const std::string& unit = "");

// A picture of a scalar field: `value(column, row)` is the field at that pixel, or
// nothing where the body is (drawn dark grey). Colours follow the program's flow
// colours, red at the largest value, violet at the smallest, interpolated between
// the eleven levels. Writes `name`.png into the validation folder (programFolder()/../validation) and
// returns its path (empty on failure). Prints the range shown.
std::string writeFieldPicture(const std::string& name, int width, int height,
                              const std::function<std::optional<double>(int column, int row)>& value);

// A closed triangulated body for the STL file a case writes (metres).
struct Triangle {
  std::array<double, 3> a, b, c;  // counter-clockwise seen from outside
};
bool writeStl(const std::filesystem::path& path, const std::vector<Triangle>& triangles);

// A body case as a user runs it: Load Model (binary STL, file units metres), Ground
// Model when asked, Refine Surface, Create Mesh, then Start Test on "CPU - Multi Core"
// at `mach`, `stability` and `scheme` for `steps` solver steps (cycles in steady flow,
// a multiple of kSteadyRefreshCycles: a steady call runs the cycles to the next
// refresh); then File Clear and Load Test of the automatic save, so that the session
// holds the saved flow. `watch` is called every `watchEvery` steps during the run
// with the step count and the seconds since Start Test, between two solver calls.
struct BodyCase {
  std::filesystem::path stl;
  bool ground = false;
  float mach = 2.0f;
  int stability = 1;
  Scheme scheme;  // Run > Second-Order Accuracy, Run > Steady Flow
  int steps = 0;
  int watchEvery = 0;
  std::function<void(const Session&, int step, double seconds)> watch;
};
// Runs `c` in `s` (whose folders point at a scratch folder); returns an empty
// string, or what went wrong.
std::string runBodyCase(Session& s, testing::FakeUi& ui, const BodyCase& c);

// A session with its six arrays allocated, as the program holds it.
inline std::unique_ptr<Session> newSession() {
  auto s = std::make_unique<Session>();
  s->arrays.allocate();
  return s;
}

using TempFolder = zpr::testing::TempFolder;

// Fine-level index of a model coordinate (grid units), rounded to the nearest cell.
inline int fineIndex(double coordinate) { return int(std::lround(coordinate + grid::kCentreIndex)); }

}  // namespace zpr::validation
