/*
 * Reports the validation cases' numbers, draws scalar fields as pictures, writes STL bodies and
 * drives one body case from that STL to its reloaded result. Numbers go both to stdout and to the
 * test's recorded properties, under the quantity's name. Pictures land in a folder beside the one
 * holding the executable. The body case runs the menu commands in a fixed order on one session,
 * checks the session's state after the main ones and returns at the first failure with its reason.
 */
#include "validation/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/app.h"
#include "mesh/mesh.h"
#include "model/model.h"
#include "run/run.h"
#include "run/time_step.h"
#include "validation/png.h"

namespace zpr::validation {

namespace fs = std::filesystem;

fs::path programFolder() {
  // With the error code, an unreadable link falls back to the current folder instead of throwing.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

double report(const std::string& caseName, const std::string& quantity, double value, double reference,
              const std::string& source, const std::string& unit) {
  // Signed and relative: 1.02 against 1.00 gives 0.02, printed as +2.00 %. The reference must not
  // be zero; a value without one goes through note().
  const double error = (value - reference) / reference;
  std::printf("VALIDATION | %s | %s | %.5g%s (%s) | %.5g%s | %+.2f %%\n", caseName.c_str(), quantity.c_str(),
              reference, unit.c_str(), source.c_str(), value, unit.c_str(), 100 * error);
  std::fflush(stdout);
  ::testing::Test::RecordProperty(quantity, std::to_string(value));
  return error;
}

void note(const std::string& caseName, const std::string& quantity, double value, const std::string& unit) {
  std::printf("VALIDATION | %s | %s | - | %.5g%s | -\n", caseName.c_str(), quantity.c_str(), value, unit.c_str());
  std::fflush(stdout);
  ::testing::Test::RecordProperty(quantity, std::to_string(value));
}

std::string writeFieldPicture(const std::string& name, int width, int height,
                              const std::function<std::optional<double>(int, int)>& value) {
  // The program's flow colours, level 0 (largest value) to level 10 (smallest).
  static constexpr std::uint8_t kLevels[11][3] = {{255, 0, 0},   {255, 127, 0}, {255, 255, 0}, {190, 255, 0},
                                                  {0, 255, 0},   {0, 255, 180}, {0, 255, 255}, {0, 127, 255},
                                                  {0, 0, 255},   {110, 0, 255}, {110, 0, 255}};
  // The colour scale needs the extremes of the whole field before the first pixel can be coloured,
  // so a first pass keeps the values and `value` is called once per pixel.
  std::vector<std::optional<double>> field(std::size_t(width) * std::size_t(height));
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      auto v = value(col, row);
      if (v) {
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
      field[std::size_t(row) * std::size_t(width) + std::size_t(col)] = v;
    }
  Image image(width, height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const auto& v = field[std::size_t(row) * std::size_t(width) + std::size_t(col)];
      if (!v) {
        image.set(col, row, 64, 64, 64);
        continue;
      }
      // With lo = 1 and hi = 3, the value 1.5 has level 7.5: k = 7, t = 0.5, halfway between
      // levels 7 and 8, or (0, 64, 255). A uniform field has no range to divide by and is drawn
      // red.
      const double level = hi > lo ? (hi - *v) * 10 / (hi - lo) : 0;
      // Stopping at 9 keeps k + 1 inside the table; the smallest value, level 10, becomes k = 9
      // with t = 1.
      const int k = std::clamp(int(level), 0, 9);
      const double t = std::clamp(level - k, 0.0, 1.0);
      std::uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = std::uint8_t(std::lround(kLevels[k][c] * (1 - t) + kLevels[k + 1][c] * t));
      image.set(col, row, rgb[0], rgb[1], rgb[2]);
    }
  std::error_code ec;
  const fs::path folder = programFolder().parent_path() / "validation";
  fs::create_directories(folder, ec);
  const std::string path = (folder / (name + ".png")).string();
  if (!writePng(image, path)) return {};
  std::printf("VALIDATION picture %s: from %.4f (violet) to %.4f (red)\n", path.c_str(), lo, hi);
  std::fflush(stdout);
  return path;
}

bool writeStl(const fs::path& path, const std::vector<Triangle>& triangles) {
  // Binary STL: an 80-byte header, a 32-bit count, then 50 bytes per facet (twelve floats and two
  // attribute bytes), so 12 triangles make 684 bytes. Numbers are copied in the machine's byte
  // order, which must be little-endian for the format.
  std::string bytes(80, ' ');
  auto putFloat = [&](double v) {
    const float f = float(v);
    bytes.append(reinterpret_cast<const char*>(&f), 4);
  };
  const std::uint32_t count = std::uint32_t(triangles.size());
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const Triangle& t : triangles) {
    const double u[3] = {t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]};
    const double v[3] = {t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
    // The cross product points outward because the corners run counter-clockwise seen from
    // outside. Triangles need a non-zero area, since the length divides below.
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double c : n) putFloat(c / len);
    for (const auto* p : {&t.a, &t.b, &t.c})
      for (double c : *p) putFloat(c);
    bytes.append(2, '\0');
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Flushing first brings out errors still held in the buffer; a file that could not be opened
  // also gives false.
  return bool(out.flush());
}

std::string runBodyCase(Session& s, testing::FakeUi& ui, const BodyCase& c) {
  ui.openFiles.push_back(c.stl.string());
  CmdLoadModel(s, ui, true);
  if (s.uiState != UiState::ModelLoaded) return "the STL body did not load";
  if (c.ground) {
    CmdGroundModel(s, ui);
    if (s.uiState != UiState::Grounded) return "Ground Model failed";
  }
  CmdRefineSurface(s, ui);
  CmdCreateMesh(s, ui);
  if (s.uiState != UiState::Meshed) return "Create Mesh failed";
  // Messages are not cleared after loading, so one shown by an earlier command also ends the case
  // here.
  if (!ui.messages.empty()) return "meshing showed: " + ui.messages.back().text;

  // Start Test runs `steps` solver steps or cycles: the stop time lies half a step
  // short of the last one. A time-accurate run's refresh interval is longer than the
  // run, so that its only refresh is the one at completion; a steady run refreshes
  // every kSteadyRefreshCycles cycles whatever the interval.
  const bool steady = c.scheme.steady == kSteadyFlow;
  if (steady && (c.steps <= 0 || c.steps % kSteadyRefreshCycles != 0))
    return "a steady run's cycles must be a multiple of " + std::to_string(kSteadyRefreshCycles);
  s.settings.machNumber = c.mach;
  s.settings.stability = c.stability;
  s.settings.scheme = c.scheme;
  s.settings.processor = Processor::MultiCore;  // "CPU - Multi Core": HT3, HT3O2 or HS3
  // Taken once the settings above are in place; the same solverTimeStep later turns run times back
  // into step counts, even after the reload.
  const TimeStepQuantities q = ComputeTimeStep(s);
  // For 100 steps the stop time is 99.5 steps: step 99 falls short of it and step 100 passes it,
  // with half a step of room for rounding in the summed time.
  s.settings.stopTime = (float(c.steps) - 0.5f) * q.solverTimeStep;
  s.settings.timeStep = 2000.0f * s.settings.stopTime;
  const std::string unit = steady ? " cycles" : " steps";
  int watched = 0;
  const auto start = std::chrono::steady_clock::now();
  ui.onProcessEvents = [&] {
    if (!c.watch || c.watchEvery <= 0 || s.uiState != UiState::Running) return;
    const int step = int(std::lround(s.settings.runTime / q.solverTimeStep));
    if (step >= watched + c.watchEvery) {
      // Rounded down to a multiple, so a late call does not shift the later ones: with watchEvery
      // 50, a call at step 120 sets 100 and the next is due at 150.
      watched = step - step % c.watchEvery;
      c.watch(s, step, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  };
  StartTest(s, ui, DefaultSolverBinding());
  // The callback refers to this function's locals, so it must not stay in `ui` after the return.
  ui.onProcessEvents = nullptr;
  for (const auto& m : ui.messages)
    if (m.icon == MsgIcon::Critical) return "the run failed: " + m.text;
  if (s.uiState != UiState::Results) return "the run did not complete";
  const int stepsRun = int(std::lround(s.settings.runTime / q.solverTimeStep));
  if (stepsRun != c.steps) return "the run took " + std::to_string(stepsRun) + unit;

  // The saved flow, as Load Test brings it back after File Clear.
  if (!fs::exists(s.folders.autoSave)) return "no automatic save";
  // Without the reset, the Results state left by the run would satisfy the check after loading
  // even if nothing had been loaded.
  ResetSession(s, ui);
  ui.openFiles.push_back(s.folders.autoSave.string());
  CmdLoadTest(s, ui);
  if (s.uiState != UiState::Results) return "Load Test of the automatic save failed";
  if (std::lround(s.settings.runTime / q.solverTimeStep) != c.steps) return "the saved test has another run time";
  if (!(s.settings.scheme == c.scheme)) return "the saved test has another scheme";
  return {};
}

}  // namespace zpr::validation
