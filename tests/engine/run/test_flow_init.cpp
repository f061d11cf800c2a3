// Flow initialisation, time-step quantities, the convergence estimate and the
// stop-time checks of Start Test.
#include <cmath>
#include <optional>

#include "core/tunnel.h"
#include "run/time_step.h"
#include "run/run.h"
#include "support/run_fixture.h"

namespace zpr {
namespace {

using testing::FakeUi;
using testing::NewSession;

TEST(TimeStep, DefaultSettingsGiveThePublishedNumbers) {
  Session s;  // M 0.2, gamma 1.4, R 287, T 288.15, Medium stability, D = 1 m
  const TimeStepQuantities q = ComputeTimeStep(s);
  EXPECT_FLOAT_EQ(q.displayInterval, 0.005f);
  // Medium stability divides by 2: 1 / 1.4 / 2 = 0.357142857, which is also where the 2.8 in the
  // solver step below comes from.
  EXPECT_NEAR(q.dt, 0.357142857, 1e-7);
  // a = sqrt(1.4 * 287 * 288.15) = 340.26 m/s; t_c = 1 / (250 a).
  EXPECT_NEAR(q.solverTimeStep, 1.0 / (250.0 * std::sqrt(1.4 * 287.0 * 288.15)) / 2.8, 1e-12);
  // At about 4.198e-6 s a step, the 0.005 s to the first refresh take 1190.9 steps, so the count
  // of 1191 below is the first whole number that gets there.
  EXPECT_NEAR(q.solverTimeStep, 4.198e-6, 0.001e-6);
  EXPECT_FLOAT_EQ(q.nextRefresh, 0.005f);
  // The first GPU call reaches the first refresh time.
  EXPECT_EQ(GpuSteps(q.nextRefresh, 0.0f, q.solverTimeStep), 1191);

  // The stability setting divides the solver step.
  s.settings.stability = 3;
  EXPECT_NEAR(ComputeTimeStep(s).dt, 1.0 / 1.4 / 3.0, 1e-7);
}

TEST(TimeStep, NextRefreshIsStrictlyAfterTheRunTime) {
  Session s;
  // 0.01 is the second multiple of the 0.005 s interval, and the answer must be the third.
  // Returning the present time would leave no time to advance before the refresh.
  s.settings.runTime = 0.01f;  // exactly on a refresh time
  EXPECT_FLOAT_EQ(ComputeTimeStep(s).nextRefresh, 0.015f);
  s.settings.runTime = 0.0123f;
  EXPECT_FLOAT_EQ(ComputeTimeStep(s).nextRefresh, 0.015f);
}

TEST(ConvergenceTime, FactorFollowsTheMachRanges) {
  struct Row {
    float mach;
    int k;
  };
  // The rows sit on both sides of the range edges. The lower edges 0.2, 0.3, 0.5 and 0.8 belong to
  // the range above them, but 1.2 still belongs to factor 7. As a float 1.2f is slightly more than
  // the double 1.2, so a comparison made in double would push that row over the edge to 6.
  const Row rows[] = {{0.1f, 3},  {0.19f, 3}, {0.2f, 4}, {0.29f, 4}, {0.3f, 5}, {0.49f, 5}, {0.5f, 6},
                      {0.79f, 6}, {0.8f, 7},  {1.0f, 7}, {1.2f, 7},  {1.21f, 6}, {25.0f, 6}};
  for (const Row& r : rows) {
    Session s;
    s.settings.machNumber = r.mach;
    // Time for the flow to cross the 1 m diameter at this Mach number. Dividing the estimate by it
    // leaves the bare factor.
    const double flowThrough = 1.0 / (std::sqrt(287.0 * 1.4 * 288.15) * double(r.mach));
    EXPECT_NEAR(ConvergenceTime(s) / flowThrough, r.k, 1e-5) << "Mach " << r.mach;
  }
  Session s;
  // Default Mach 0.2 gives 68.05 m/s, so one crossing takes 0.0147 s and four take 0.05878 s.
  EXPECT_NEAR(ConvergenceTime(s), 0.05878, 0.00001);
}

TEST(AdviseStopTime, SetsStopTimeAndRefreshIntervalFromTheEstimate) {
  struct Row {
    const char* name;
    Processor processor;
    float diameter, runTime;
    float stop, step;
  };
  // The estimate 0.05878 s is rounded to 0.059. The Time Step is in milliseconds: a tenth of the
  // stop time on a CPU, the whole of it on the GPU. A diameter of 0.001 m gives about 0.00006 s,
  // raised to 0.001. A diameter of 10000 m gives about 588 s, lowered to 95, and the GPU step of
  // 95000 ms is held to 950.
  const Row rows[] = {
      {"defaults on a CPU", Processor::MultiCore, 1, 0, 0.059f, 5.90f},
      {"defaults on the GPU", Processor::Gpu, 1, 0, 0.059f, 59.00f},
      {"raised to the run time", Processor::MultiCore, 1, 0.2f, 0.2f, 20.0f},
      {"raised to 0.001", Processor::MultiCore, 0.001f, 0, 0.001f, 0.1f},
      {"lowered to 95, step clamped", Processor::Gpu, 10000, 0, 95.0f, 950.0f},
  };
  for (const Row& r : rows) {
    Session s;
    FakeUi ui;
    s.settings.processor = r.processor;
    s.modelValues.modelDiameter = r.diameter;
    s.settings.runTime = r.runTime;
    AdviseStopTime(s, ui);
    EXPECT_FLOAT_EQ(s.settings.stopTime, r.stop) << r.name;
    EXPECT_FLOAT_EQ(s.settings.timeStep, r.step) << r.name;
    EXPECT_TRUE(ui.noticed(Notice::TunnelBoxes)) << r.name;
  }
}

// With the stop when settled on, refreshes come at most a third of the stop
// time over K apart and at most one flow pass over the body apart, so that a
// small body in a large tunnel can be seen settled after a few of its passes.
TEST(ShortenTimeStepToSettle, BoundsTheRefreshIntervalByTheStopTimeAndTheFlowPass) {
  // Mach 2 at 288.15 K: 680.4 m/s; a body 240 gu long on a 1 m diameter is 1 m long.
  struct Row {
    const char* name;
    bool on;
    float lengthGu, stop, timeStep;
    std::optional<float> shortened;
  };
  // The smaller bound wins. For the large body 9 ms / 3 / 20 = 0.15 ms, well under its flow pass
  // of 1.47 ms. The small body is 7.2 / 240 = 0.03 m long and is passed in 0.044 ms, given as
  // 0.04. In the last row the share is 0.001 ms, which two decimals would turn into 0.
  const Row rows[] = {
      {"stop off", false, 240, 0.009f, 0.9f, std::nullopt},
      {"large body: a third of the stop time over 20", true, 240, 0.009f, 0.9f, 0.15f},
      {"small body: one flow pass", true, 7.2f, 0.009f, 0.9f, 0.04f},
      {"a Time Step already short is kept", true, 240, 0.009f, 0.1f, std::nullopt},
      {"microseconds: the exact share, not rounded to nothing", true, 240, 6e-5f, 0.01f, 6e-5f * 1000 / 60},
  };
  for (const Row& r : rows) {
    Session s;
    s.settings.machNumber = 2;
    s.settings.stopTime = r.stop;
    s.settings.timeStep = r.timeStep;
    s.settle.stopWhenSettled = r.on;
    s.modelValues.modelDiameter = 1;
    const float half = r.lengthGu / 2;
    // One facet is enough, as the body length is taken from the extent of the facets along x, here
    // from -half to half.
    s.model.facets.push_back(Facet{{0, 0, 1}, {-half, 0, 0}, {half, 0, 0}, {0, 1, 0}});
    const std::optional<float> step = ShortenTimeStepToSettle(s);
    ASSERT_EQ(step.has_value(), r.shortened.has_value()) << r.name;
    if (step) EXPECT_FLOAT_EQ(*step, *r.shortened) << r.name;
    // The setting itself must change along with the returned value; when nothing is returned the
    // old Time Step has to remain.
    EXPECT_FLOAT_EQ(s.settings.timeStep, r.shortened.value_or(r.timeStep)) << r.name;
  }
}

TEST(StopTimeChecks, WarnInOrderAndAdviseOnCancel) {
  // The texts are compared character by character, so the doubled spaces and the \r breaks are
  // part of what is checked.
  const std::string notAfterRun =
      "The Stop Time must be greater than the  \rRun Time for the tunnel to start. \r";
  const std::string tooShort = "The Stop Time should be greater  \r for the flow to converge. \r";
  const std::string tooLong = "The Stop Time is greater than necessary \r for the flow to fully converge.  \r";
  struct Row {
    const char* name;
    float stop, runTime;
    MsgAnswer answer;
    std::string message;  // empty: none
    MsgButtons buttons;
    bool starts;
    float stopAfter;
  };
  // The estimate for the default settings is 0.0588 s. In the first row the stop time equals the
  // run time, which is refused outright with OK as the one button and no advice. It is also below
  // the estimate, yet a single message is expected, so that check ends the sequence. In the other
  // warnings OK starts with the stop time untouched, while Cancel does not start and sets the
  // advised 0.059.
  const Row rows[] = {
      {"stop equal to run time", 0.05f, 0.05f, MsgAnswer::Ok, notAfterRun, MsgButtons::Ok, false, 0.05f},
      {"default stop, OK", 0.1f, 0, MsgAnswer::Ok, tooLong, MsgButtons::OkCancel, true, 0.1f},
      {"default stop, Cancel", 0.1f, 0, MsgAnswer::Cancel, tooLong, MsgButtons::OkCancel, false, 0.059f},
      {"short stop, OK", 0.04f, 0, MsgAnswer::Ok, tooShort, MsgButtons::OkCancel, true, 0.04f},
      {"short stop, Cancel", 0.04f, 0, MsgAnswer::Cancel, tooShort, MsgButtons::OkCancel, false, 0.059f},
      {"stop near the estimate", 0.06f, 0, MsgAnswer::Ok, "", MsgButtons::Ok, true, 0.06f},
  };
  for (const Row& r : rows) {
    Session s;
    FakeUi ui;
    s.settings.stopTime = r.stop;
    s.settings.runTime = r.runTime;
    // Queued for the last row as well, where no message is shown and the answer stays unused.
    ui.answers.push_back(r.answer);
    EXPECT_EQ(StopTimeChecks(s, ui), r.starts) << r.name;
    EXPECT_FLOAT_EQ(s.settings.stopTime, r.stopAfter) << r.name;
    if (r.message.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(ui.messages.size(), 1u) << r.name;
    const auto& m = ui.messages[0];
    EXPECT_EQ(m.text, r.message) << r.name;
    EXPECT_EQ(m.title, kTitle) << r.name;
    EXPECT_EQ(m.icon, MsgIcon::Exclamation) << r.name;
    EXPECT_EQ(m.buttons, r.buttons) << r.name;
    EXPECT_TRUE(m.beep) << r.name;
  }
}

TEST(FreeStream, MovesAlongMinusXWithPressureOneOverGamma) {
  Session s;
  s.settings.machNumber = 0.5f;
  s.settings.specificHeatRatio = 1.4f;
  const auto q = FreeStream(s.settings);
  EXPECT_EQ(q[0], 1.0f);
  EXPECT_EQ(q[1], -0.5f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 0.0f);
  // Energy per volume: the pressure 1 / gamma over gamma - 1, plus half the density times the
  // speed squared, 0.5 * 0.25 = 0.125. Speeds are in units of the speed of sound, so the x
  // momentum is minus the Mach number.
  EXPECT_FLOAT_EQ(q[4], 1.0f / (1.4f * 0.4f) + 0.125f);
}

TEST(InitFlow, WritesTheFreeStreamOnceAndRestoresAReadTestIntoTheInteriorOnly) {
  auto sp = NewSession();
  Session& s = *sp;
  const auto q = FreeStream(s.settings);

  // A test read from a file waits in the property arrays: a pattern that tells cells apart.
  float* savedCoarse = s.arrays.coarseProperties.get();
  float* savedFine = s.arrays.fineProperties.get();
  // The two arrays repeat at different lengths and differ in their fraction, so a swap of coarse
  // and fine or a shifted index shows up. Quarters and halves are exact in a float at this size,
  // which allows the comparison by != below.
  for (std::size_t i = 0; i < grid::kStateFloats; ++i) {
    savedCoarse[i] = float(i % 9973) + 0.25f;
    savedFine[i] = float(i % 7919) + 0.5f;
  }
  // Asks InitFlow to copy the saved arrays over the free stream.
  s.run.restorePending = true;
  InitFlow(s);
  EXPECT_TRUE(s.run.flowInitialised);

  // Mismatches are counted and checked once, as the loops visit millions of cells and a check per
  // value would be slow and flood the output on failure.
  std::size_t wrong = 0;
  for (int x = 0; x < grid::kCells; ++x)
    for (int y = 0; y < grid::kCells; ++y)
      for (int z = 0; z < grid::kCells; ++z) {
        // Cells 1 to 250 along each axis are the interior. The layer around them must hold the
        // free stream even when a saved test is restored.
        const bool interior = x >= 1 && x <= 250 && y >= 1 && y <= 250 && z >= 1 && z <= 250;
        for (int c = 0; c < 5; ++c) {
          const std::size_t i = grid::stateIndex(x, y, z, c);
          const float coarse = s.arrays.coarseState[i], fine = s.arrays.fineState[i];
          if (interior ? (coarse != savedCoarse[i] || fine != savedFine[i]) : (coarse != q[c] || fine != q[c]))
            ++wrong;
        }
      }
  EXPECT_EQ(wrong, 0u);

  // A second call continues the present flow: nothing changes.
  s.arrays.fineState[grid::stateIndex(40, 50, 60, 0)] = 3.5f;
  // One changed value lies in the interior and one in a corner of the outer layer, so a second
  // call that rewrote either region would be noticed.
  s.arrays.coarseState[grid::stateIndex(0, 0, 0, 4)] = -1.0f;
  InitFlow(s);
  EXPECT_EQ(s.arrays.fineState[grid::stateIndex(40, 50, 60, 0)], 3.5f);
  EXPECT_EQ(s.arrays.coarseState[grid::stateIndex(0, 0, 0, 4)], -1.0f);

  // After Clear the flow starts again from the free stream everywhere.
  s.run.flowInitialised = false;
  // Both flags matter: flowInitialised lets InitFlow write again, and restorePending must be off
  // or the saved pattern would return to the interior.
  s.run.restorePending = false;
  InitFlow(s);
  // The cell that held 3.5 is back at density 1, and the corner that held -1 is back at the
  // free-stream energy.
  EXPECT_EQ(s.arrays.fineState[grid::stateIndex(40, 50, 60, 0)], 1.0f);
  EXPECT_EQ(s.arrays.coarseState[grid::stateIndex(125, 125, 125, 1)], q[1]);
  EXPECT_EQ(s.arrays.coarseState[grid::stateIndex(0, 0, 0, 4)], q[4]);
}

}  // namespace
}  // namespace zpr
