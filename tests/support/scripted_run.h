// A short scripted run through the engine's run loop: a 20 gu cube in an empty
// tunnel whose front and top faces feel a different pressure at every solver
// call, so that each refresh finds other forces. Stop time 0.02 s, refreshes
// every 5 ms: four refreshes.
#pragma once

#include "support/bodies.h"
#include "run/run.h"
#include "support/run_fixture.h"
#include "run/run_loop.h"

namespace zpr::testing {

inline void PushCube(FlowArrays& a, int call) {
  const float gamma = 1.4f, p = 1 / gamma * (1 + 0.05f * call);
  for (int y = 105; y <= 145; ++y)
    for (int z = 105; z <= 145; ++z)
      for (float* q : {a.fineState.get() + grid::stateIndex(115, y, z), a.fineState.get() + grid::stateIndex(y, z, 135)})
        q[0] = 1, q[1] = q[2] = q[3] = 0, q[4] = p / (gamma - 1);
}

inline void PrepareScriptedRun(Session& s) {
  EmptyTunnel(s);
  s.model = Cube({0, 0, 0}, 20);
  s.modelValues.modelDiameter = 100;
  s.settings.timeStep = 5;
  s.settings.stopTime = 0.02f;
  InitFlow(s);
}

inline RunOutcome ScriptedRun(Session& s, RunObserver& observer) {
  int call = 0;
  Stepper step = [&call](FlowArrays& a, float, float, int, int) { PushCube(a, ++call); };
  return runTest(s, planRun(s, Pace::OneStep), step, observer);
}

}  // namespace zpr::testing
