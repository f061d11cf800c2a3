// The convergence monitor on synthetic force histories: what counts as settled.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/tunnel.h"
#include "run/convergence.h"
#include "support/bodies.h"

namespace zpr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 20 m cube at Mach 1 (288.15 K): one flow pass takes 20 / 340.3 = 58.8 ms.
Session CubeSession() {
  Session s;
  s.model = testing::Cube({0, 0, 0}, 20);
  s.modelValues.modelDiameter = 240;  // one metre per grid unit
  s.settings.machNumber = 1;
  return s;
}

TEST(Convergence, EachHistoryEndsByTheRuleItMustReportOrByNone) {
  using Rule = std::optional<SettledBy>;
  constexpr Rule kSteady = SettledBy::Steady, kMean = SettledBy::Mean, kNone = std::nullopt;
  struct Case {
    const char* name;
    int points;
    double interval;                      // s between refreshes
    std::function<double(int)> drag, lift;  // N at refresh i
    Rule rule;
  };
  const auto decaying = [](double base, double amplitude) {
    return [=](int i) { return base + amplitude * std::exp(-i / 3.0); };
  };
  const auto constant = [](double v) { return [v](int) { return v; }; };
  const Case cases[] = {
      {"settling", 60, 0.01, decaying(100, 50), decaying(20, -10), kSteady},
      // A swing of 0.6 % about a fixed mean: too wide for the spread, the means agree.
      {"oscillating about a fixed mean", 60, 0.01, [](int i) { return 100 + 0.3 * std::sin(i); }, decaying(20, 5), kMean},
      {"lift oscillating about zero", 60, 0.01, decaying(100, 50), [](int i) { return 0.3 * std::sin(2.1 * i); }, kMean},
      // A 1 % swing each 6.3 refreshes still settles in the mean; one of 50 refreshes does not.
      {"oscillating widely", 60, 0.01, [](int i) { return 100 + 0.5 * std::sin(i); }, decaying(20, 5), kMean},
      {"oscillating slower than a window", 60, 0.01, [](int i) { return 100 + std::sin(i / 8.0); }, decaying(20, 5),
       kNone},
      // 1e-4 of the drag per refresh: below the tolerance step by step, not over the window.
      {"drifting slowly", 60, 0.01, [](int i) { return 100 + 0.01 * i; }, decaying(20, 5), kNone},
      // Two windows either side of the crest of a swing of 100 refreshes: their
      // means agree and their slope is nil, the curve is not.
      {"a slow swing met at its crest", 60, 0.01, [](int i) { return 100 + 0.7 * std::cos(0.02 * kPi * (i - 40.5)); },
       decaying(20, 5), kNone},
      {"oscillating while drifting", 60, 0.01, [](int i) { return 100 + 0.3 * std::sin(i) + 0.01 * i; },
       decaying(20, 5), kNone},
      {"lift drifting under a swinging drag", 60, 0.01, [](int i) { return 100 + 0.3 * std::sin(i); },
       [](int i) { return 0.008 * i; }, kNone},
      // Settled in the mean, then the drag steps up 0.5 % five refreshes before the end.
      {"a step change late in the run", 60, 0.01, [](int i) { return 100 + 0.3 * std::sin(i) + (i > 55 ? 0.5 : 0); },
       decaying(20, 5), kNone},
      {"zero lift", 60, 0.01, decaying(100, 50), constant(0), kSteady},
      {"lift still moving", 60, 0.01, decaying(100, 50), [](int i) { return 2 * std::sin(i); }, kNone},
      {"fewer than K points", 19, 0.01, constant(100), constant(5), kNone},
      // A full spread window but no two mean windows: the swing cannot be judged yet.
      {"fewer than 2K points, swinging", 39, 0.01, [](int i) { return 100 + 0.3 * std::sin(i); }, constant(5), kNone},
      {"just over 2K points, swinging", 41, 0.01, [](int i) { return 100 + 0.3 * std::sin(i); }, constant(5), kMean},
      {"before two flow passes", 20, 0.005, constant(100), constant(5), kNone},
      {"swinging before two flow passes", 40, 0.0025, [](int i) { return 100 + 0.3 * std::sin(i); }, constant(5), kNone},
      {"a full window after two passes", 24, 0.005, constant(100), constant(5), kSteady},
  };
  const SettleSettings settings;  // 1e-3 over 20 refreshes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = CubeSession();
    for (int i = 1; i <= c.points; ++i) {
      s.settings.runTime = float(i * c.interval);
      s.history.push_back({s.settings.runTime, {-c.drag(i), 0, c.lift(i)}, {0, 0, 0}, 0, std::nullopt});
    }
    EXPECT_EQ(ForcesSettled(s, settings), c.rule);
    // The plain function over the history agrees once the two passes are given as its minimum.
    EXPECT_EQ(JudgeSettle(s.history, settings, 2 * FlowPassTime(s)).by, c.rule);
  }
}

TEST(Convergence, MeanRuleMeasuresTheWindowsMeansAndTheDriftRelativeToTheMeanDrag) {
  std::vector<HistoryPoint> h;
  // Drag 100 for 4 points, then 102 for 4: the means differ by 2; the slope is
  // 0.381 N per refresh, 1.52 over a window of 4 points, less than the step.
  for (int i = 0; i < 8; ++i) h.push_back({0.01 * i, {-(i < 4 ? 100.0 : 102.0), 0, 1}, {0, 4.0 * i, 0}, 0, std::nullopt});
  EXPECT_FALSE(MeanChange(h, 5));  // 8 points: no two windows of 5
  EXPECT_NEAR(*MeanChange(h, 4), 2.0 / 102, 1e-12);
  // A straight drift: the slope over 2K points times K.
  std::vector<HistoryPoint> drift;
  for (int i = 0; i < 6; ++i) drift.push_back({0.01 * i, {-100, 0, 0.5 * i}, {}, 0, std::nullopt});
  EXPECT_NEAR(*MeanChange(drift, 3), 3 * 0.5 / 100, 1e-12);

  const std::optional<ForceWindow> w = LastWindow(h, 4);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->points, 4);
  EXPECT_DOUBLE_EQ(w->forces[0], -102);
  EXPECT_DOUBLE_EQ(w->forceSwing[0], 0);
  EXPECT_DOUBLE_EQ(w->moments[1], 4.0 * 5.5);  // mean of 16, 20, 24, 28
  EXPECT_DOUBLE_EQ(w->momentSwing[1], 6);
  EXPECT_EQ(LastWindow(h, 50)->points, 8);
  // Their coefficients: drag positive along -x, swings never negative.
  const std::optional<WindowCoefficients> c = WindowCoefficientsOf(*w, {10, 2, 4});
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->mean.forces[0], 102.0 / 20);
  EXPECT_DOUBLE_EQ(c->swing.forces[0], 0);
  EXPECT_DOUBLE_EQ(c->mean.moments[1], 22.0 / 80);
  EXPECT_DOUBLE_EQ(c->swing.moments[1], 6.0 / 80);
  EXPECT_FALSE(WindowCoefficientsOf(*w, {10, 0, 4}));
  EXPECT_FALSE(LastWindow({}, 20));

  EXPECT_EQ(MeanSettledLine(0.25f, {true, 3e-3, 4}, h),
            "Mean forces settled at 0.2500 s (means of two windows of 4 refreshes agree within 3.000e-3; drag swings "
            "+-0.00 %).");
  EXPECT_STREQ(EndingName(SettledBy::Steady), "steady");
  EXPECT_STREQ(EndingName(SettledBy::Mean), "mean");
  EXPECT_STREQ(EndingName(std::nullopt), "stop time");
}

TEST(Convergence, ChangeIsTheLargerSpreadOverTheWindowRelativeToTheDrag) {
  std::vector<HistoryPoint> h;
  EXPECT_FALSE(ForceChange(h, 20));
  h.push_back({0.1, {-200, 0, 10}, {}, 0, std::nullopt});
  EXPECT_FALSE(ForceChange(h, 20));  // one point: nothing to compare
  h.push_back({0.2, {-202, 0, 16}, {}, 0, std::nullopt});
  h.push_back({0.3, {-201, 0, 12}, {}, 0, std::nullopt});
  EXPECT_DOUBLE_EQ(*ForceChange(h, 20), 6.0 / 201);  // the lift moved most
  EXPECT_DOUBLE_EQ(*ForceChange(h, 2), 4.0 / 201);   // only the last two points
  EXPECT_EQ(SettledLine(0.25f, {true, 1e-3, 20}), "Forces settled at 0.2500 s (change below 1.000e-3 over 20 refreshes).");
}

}  // namespace
}  // namespace zpr
