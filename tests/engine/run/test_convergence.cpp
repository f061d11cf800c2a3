// The convergence monitor on synthetic force histories: what counts as settled.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "run/convergence.h"
#include "support/bodies.h"

namespace zpr {
namespace {

// A 20 m cube at Mach 1 (288.15 K): one flow pass takes 20 / 340.3 = 58.8 ms.
Session CubeSession() {
  Session s;
  s.model = testing::Cube({0, 0, 0}, 20);
  s.modelValues.modelDiameter = 240;  // one metre per grid unit
  s.settings.machNumber = 1;
  return s;
}

TEST(Convergence, SettledOnlyWhenDragAndLiftStopMovingOverAFullWindowAfterTwoPasses) {
  struct Case {
    const char* name;
    int points;
    double interval;                      // s between refreshes
    std::function<double(int)> drag, lift;  // N at refresh i
    bool settled;
  };
  const auto decaying = [](double base, double amplitude) {
    return [=](int i) { return base + amplitude * std::exp(-i / 3.0); };
  };
  const Case cases[] = {
      {"settling", 60, 0.01, decaying(100, 50), decaying(20, -10), true},
      {"oscillating", 60, 0.01, [](int i) { return 100 + std::sin(i); }, decaying(20, 5), false},
      // 1e-4 of the drag per refresh: below the tolerance step by step, not over the window.
      {"drifting slowly", 60, 0.01, [](int i) { return 100 + 0.01 * i; }, decaying(20, 5), false},
      {"zero lift", 60, 0.01, decaying(100, 50), [](int) { return 0.0; }, true},
      {"lift still moving", 60, 0.01, decaying(100, 50), [](int i) { return 2 * std::sin(i); }, false},
      {"fewer than K points", 19, 0.01, [](int) { return 100.0; }, [](int) { return 5.0; }, false},
      {"before two flow passes", 20, 0.005, [](int) { return 100.0; }, [](int) { return 5.0; }, false},
      {"a full window after two passes", 24, 0.005, [](int) { return 100.0; }, [](int) { return 5.0; }, true},
  };
  const SettleSettings settings;  // 1e-3 over 20 refreshes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = CubeSession();
    for (int i = 1; i <= c.points; ++i) {
      s.settings.runTime = float(i * c.interval);
      s.history.push_back({s.settings.runTime, {-c.drag(i), 0, c.lift(i)}, {0, 0, 0}, 0, std::nullopt});
    }
    EXPECT_EQ(ForcesSettled(s, settings), c.settled);
  }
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
