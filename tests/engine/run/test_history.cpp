// The force history: one point per refresh of a run, whichever way the run is
// driven, written as CSV whose values read as the log's lift-to-drag lines.
#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/format.h"
#include "files/history_csv.h"
#include "support/scripted_run.h"

namespace zpr {
namespace {

using testing::NewSession;

// Records the log lines a window would show.
struct Lines : RunObserver {
  std::vector<std::string> lines;
  void historyLine(const std::string& l) override { lines.push_back(l); }
};

struct History : ::testing::Test {
  std::unique_ptr<Session> owner = NewSession();
  Session& s = *owner;
  void SetUp() override {
    testing::PrepareScriptedRun(s);
  }
  RunOutcome run(Lines& lines) { return testing::ScriptedRun(s, lines); }
};

TEST_F(History, OnePointPerRefreshAndTheCsvReadsAsTheLog) {
  Lines lines;
  ASSERT_EQ(run(lines), RunOutcome::Completed);
  ASSERT_EQ(lines.lines.size(), 4u);
  ASSERT_EQ(s.history.size(), lines.lines.size());
  EXPECT_NE(s.history[0].forces, s.history[1].forces);

  // Written with a decimal comma locale in force: the file keeps the point.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const CoefficientReference ref = CoefficientReferenceOf(s);
  const std::string csv = historyCsv(s.history, ref);
  if (old) std::setlocale(LC_NUMERIC, "C");
  std::istringstream in(csv);
  std::string row;
  std::getline(in, row);
  EXPECT_EQ(row,
            "run time (s),Fx (N),Fy (N),Fz (N),Mx (N m),My (N m),Mz (N m),lift-to-drag,"
            "force change,CD,CY,CL,Cl,Cm,Cn");
  // The reference of the 20 gu cube, a 100 m model at Mach 0.2: 1/2 gamma p M^2,
  // the face of 20 gu (100/240 m each) and the same length.
  EXPECT_NEAR(ref.dynamicPressure, 0.5 * 1.4 * 101325 * 0.04, 1e-3);  // M = 0.2f in single precision
  EXPECT_NEAR(ref.area, std::pow(20 * 100.0 / 240, 2), 1e-3);
  EXPECT_NEAR(ref.length, 20 * 100.0 / 240, 1e-4);
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    ASSERT_TRUE(std::getline(in, row));
    std::vector<double> v;
    std::istringstream fields(row);
    for (std::string f; std::getline(fields, f, ',');) v.push_back(f.empty() ? NAN : std::stod(f));
    ASSERT_EQ(v.size(), 15u) << row;
    EXPECT_EQ(fmt::fixed(v[0], 4) + " s  :  " + fmt::fixed(v[7], 4), lines.lines[i]);
    EXPECT_DOUBLE_EQ(v[7], -v[3] / v[1]);  // lift-to-drag of the row's own forces
    EXPECT_EQ(std::isnan(v[8]), i == 0) << row;  // a first point has no change
    // Each coefficient times its reference gives back the row's force or moment.
    const double qa = ref.dynamicPressure * ref.area;
    EXPECT_NEAR(v[9] * qa, -v[1], 1e-9 * std::abs(v[1]));
    EXPECT_NEAR(v[11] * qa, v[3], 1e-9 * std::abs(v[3]) + 1e-12);
    EXPECT_NEAR(v[13] * qa * ref.length, v[5], 1e-9 * std::abs(v[5]) + 1e-12);
  }
  EXPECT_FALSE(std::getline(in, row));

  // Back from the file exactly; a new test starts an empty history.
  testing::TempFolder dir("zpr-history");
  const std::string path = historyPathFor((dir.path / "Wing.tst").string());
  EXPECT_EQ(path, (dir.path / "Wing_history.csv").string());
  WriteHistoryCsv(s.history, ref, path);
  auto back = ReadHistoryCsv(path);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), s.history.size());
  for (std::size_t i = 0; i < back->size(); ++i) {
    EXPECT_EQ((*back)[i].forces, s.history[i].forces);
    EXPECT_EQ((*back)[i].liftToDrag, s.history[i].liftToDrag);
    EXPECT_EQ((*back)[i].runTime, s.history[i].runTime);  // the float it was, exactly
    EXPECT_EQ((*back)[i].change, s.history[i].change);
  }
  s.run.flowInitialised = false;
  InitFlow(s);
  EXPECT_TRUE(s.history.empty());
}

TEST(HistoryCsv, RejectsWhatItDidNotWrite) {
  testing::TempFolder dir("zpr-history-bad");
  const auto tryRead = [&](const std::string& text) {
    const auto p = dir.path / "h.csv";
    std::ofstream(p) << text;
    return ReadHistoryCsv(p.string());
  };
  EXPECT_FALSE(ReadHistoryCsv((dir.path / "missing.csv").string()));
  EXPECT_FALSE(tryRead("time,drag\n1,2\n"));
  EXPECT_FALSE(tryRead(std::string(kHistoryHeader) + "\n0.005,1,2,3,4,5,6\n"));
  EXPECT_FALSE(tryRead(std::string(kHistoryHeader) + "\n0,005;1;2;3;4;5;6;7\n"));
  auto ok = tryRead(std::string(kHistoryHeader) + "\r\n0.005,1,2,3,4,5,6,-3\r\n");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 1u);
  EXPECT_EQ((*ok)[0].moments[2], 6);
  // The appended columns: an empty change stays empty, a wrong count is refused.
  const std::string header = std::string(kHistoryHeader) + kHistoryAppendedHeader + "\n";
  auto appended = tryRead(header + "0.005,1,2,3,4,5,6,-3,,,,,,,\n0.01,1,2,3,4,5,6,-3,0.5,,,,,,\n");
  ASSERT_TRUE(appended);
  ASSERT_EQ(appended->size(), 2u);
  EXPECT_FALSE((*appended)[0].change);
  EXPECT_EQ((*appended)[1].change, 0.5);
  EXPECT_FALSE(tryRead(header + "0.005,1,2,3,4,5,6,-3\n"));
}

}  // namespace
}  // namespace zpr
