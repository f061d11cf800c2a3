// The ParaView export read back by VTK itself (the vtk module of Debian's
// python3-paraview, which stands in for python3-vtk9): the
// reader script checks the geometry of both levels, a few cells against the
// program's own properties converted to SI here, the hidden solid cells and the
// surface. Without the vtk module the script fails: the install script provides it.
// Then ParaView's Python cuts the files as a user's script would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/grid.h"
#include "core/session.h"
#include "files/flow_export.h"
#include "run/run.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

void setState(float* q, float rho, float u, float v, float w, float p, float gamma) {
  q[0] = rho;
  q[1] = rho * u, q[2] = rho * v, q[3] = rho * w;
  q[4] = p / (gamma - 1) + 0.5f * rho * (u * u + v * v + w * w);
}

// The expected SI values of one cell, from the program's own properties.
std::string expectedCell(const Session& s, const float* q, const char* level, int x, int y, int z, int ghost) {
  const TunnelSettings& t = s.settings;
  const double pInf = t.staticPressure * 100.0, tInf = t.staticTemperature;
  const double rhoInf = pInf / (t.gasConstant * tInf), aInf = std::sqrt(t.specificHeatRatio * t.gasConstant * tInf);
  const auto p = CellProperties(q, t.specificHeatRatio);
  std::ostringstream o;
  o.precision(17);
  o << "{\"level\": \"" << level << "\", \"cell\": [" << x - 1 << ", " << y - 1 << ", " << z - 1 << "], "
    << "\"Density\": " << q[0] * rhoInf << ", \"Pressure\": " << p[2] * pInf << ", \"Temperature\": " << p[3] * tInf
    << ", \"Velocity\": [" << q[1] / q[0] * aInf << ", " << q[2] / q[0] * aInf << ", " << q[3] / q[0] * aInf
    << "], \"Mach\": " << p[0] << ", \"Entropy\": " << p[4] << ", \"solid\": " << (ghost ? 1 : 0)
    << ", \"vtkGhostType\": " << ghost << "}";
  return o.str();
}

TEST(FlowExport, VtkReadsBackLevelsCellsAndSurface) {
  testing::TempFolder dir("zpr-flow-export");
  auto s = std::make_unique<Session>();
  s->arrays.allocate();
  s->settings.machNumber = 2.0f;
  s->settings.staticPressure = 800.0f;  // hPa
  s->settings.staticTemperature = 250.0f;
  s->modelValues.modelDiameter = 2.4f;  // 0.01 m a grid unit
  const float gamma = s->settings.specificHeatRatio;

  // Free stream everywhere, every fine cell a flow cell.
  for (FlowArray* a : {&s->arrays.coarseState, &s->arrays.fineState})
    for (std::size_t c = 0; c < grid::kCellCount; ++c) setState(a->get() + 5 * c, 1, -2, 0, 0, 1 / gamma, gamma);
  float* g = s->arrays.cellGeometry.get();
  for (std::size_t c = 0; c < grid::kCellCount; ++c) g[4 * c] = grid::kFlowFlag, g[4 * c + 1] = g[4 * c + 2] = g[4 * c + 3] = 0;

  // A few distinct cells; the fine cell (125, 125, 125) lies inside the body.
  float* fineCell = s->arrays.fineState.get() + grid::stateIndex(10, 20, 30);
  setState(fineCell, 1.3f, -1.1f, 0.2f, 0.35f, 1.2f, gamma);
  // The wall cell above the body holds the solver's own state; it is shown, and
  // its facet sampled, as the refresh reflects it: the cell above, w negated.
  float* wallCell = s->arrays.fineState.get() + grid::stateIndex(125, 125, 126);
  setState(wallCell, 2.1f, 0.0f, 0.0f, 0.1f, 2.5f, gamma);
  float* g126 = g + grid::geometryIndex(125, 125, 126);
  g126[0] = grid::kWallFlag, g126[3] = 1;
  g[grid::geometryIndex(125, 125, 125)] = grid::kSolidFlag;
  setState(s->arrays.fineState.get() + grid::stateIndex(125, 125, 127), 1.4f, -0.5f, 0.1f, 0.3f, 1.6f, gamma);
  float reflected[5];
  setState(reflected, 1.4f, -0.5f, 0.1f, -0.3f, 1.6f, gamma);
  float* coarseCell = s->arrays.coarseState.get() + grid::stateIndex(5, 240, 77);
  setState(coarseCell, 0.7f, -1.9f, -0.1f, 0.0f, 0.6f, gamma);

  // Two facets: one sampling the wall cell, one the fine cell (10, 20, 30).
  s->model.resize(2);
  s->model.facets[0] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  s->model.centroids[0] = {1.0f / 3, 1.0f / 3, 1};
  s->model.facets[1] = {{1, 0, 0}, {-115, -105, -95}, {-115, -104, -95}, {-115, -105, -94}};
  s->model.centroids[1] = {-115, -105.0f + 1.0f / 3, -95.0f + 1.0f / 3};
  s->model.areas = {0.5f, 0.5f};

  const std::string base = (dir.path / "Sphere & co").string();
  double lastFraction = -1;
  bool monotonic = true;
  const FlowExportFiles files = ExportFlow(*s, base, [&](double f) {
    monotonic = monotonic && f >= lastFraction && f <= 1.0;
    lastFraction = f;
  });
  EXPECT_TRUE(monotonic);
  EXPECT_DOUBLE_EQ(lastFraction, 1.0);
  for (const std::string& f : {files.multiblock, files.fine, files.coarse, files.surface})
    EXPECT_TRUE(fs::is_regular_file(f)) << f;
  long long written = 0;
  for (const std::string& f : {files.fine, files.coarse, files.surface}) written += fs::file_size(f);
  EXPECT_GT(written, flowExportBytes(*s));  // the arrays plus their XML headers

  const double pInf = 80000.0, cp = 0.5 * gamma * 4.0;
  const auto wallP = CellProperties(reflected, gamma)[2], fineP = CellProperties(fineCell, gamma)[2];
  std::ofstream expected(dir.path / "expected.json");
  expected.precision(17);
  expected << "{\"cellMetres\": 0.01, \"cells\": [" << expectedCell(*s, fineCell, "fine", 10, 20, 30, 0) << ", "
           << expectedCell(*s, reflected, "fine", 125, 125, 126, 32) << ", "
           << expectedCell(*s, coarseCell, "coarse", 5, 240, 77, 0) << "],\n"
           << "\"hidden\": [[\"fine\", [124, 124, 124], 32], [\"coarse\", [100, 100, 100], 32], "
           << "[\"coarse\", [99, 100, 100], 0], [\"coarse\", [149, 149, 149], 32], [\"coarse\", [150, 149, 149], 0]],\n"
           << "\"facets\": [[" << wallP * pInf << ", " << (wallP - 1) / cp << "], [" << fineP * pInf << ", "
           << (fineP - 1) / cp << "]]}\n";
  expected.close();

  const std::string command = "/usr/bin/python3 '" ZPR_SOURCE_DIR "/tests/engine/files/read_flow_export.py' '" +
                              files.multiblock + "' '" + (dir.path / "expected.json").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;

  // ParaView itself (Debian's python3-paraview) opens the files and cuts them
  // through the body; xvfb-run gives it the display it renders to.
  const fs::path picture = dir.path / "cut.png";
  const std::string slice = "xvfb-run -a pvpython '" ZPR_SOURCE_DIR "/scripts/slice-flow.py' '" + files.multiblock +
                            "' '" + picture.string() + "' Pressure y 2>&1";
  const int sliced = std::system(slice.c_str());
  ASSERT_TRUE(WIFEXITED(sliced));
  EXPECT_EQ(WEXITSTATUS(sliced), 0) << slice;
  std::ifstream png(picture, std::ios::binary);
  unsigned char head[24] = {};
  png.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
  const auto be32 = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
  EXPECT_EQ(be32(16), 1200);  // the picture's width and height
  EXPECT_EQ(be32(20), 800);
}

}  // namespace
}  // namespace zpr
