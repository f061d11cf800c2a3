// Flow initialisation, time step, run loop and results.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <string>

#include "core/session.h"
#include "core/ui.h"

namespace zpr {

// Free-stream state (rho, rho u, rho v, rho w, rho E) for the current settings.
std::array<float, 5> FreeStream(const TunnelSettings& t);
void InitFlow(Session& s);

// Quantities computed at the start of every run loop.
struct TimeStepQuantities {
  float displayInterval = 0;  // s
  float dt = 0;               // non-dimensional solver step
  float solverTimeStep = 0;   // s
  float nextRefresh = 0;      // s
};
TimeStepQuantities ComputeTimeStep(const Session& s);
int GpuSteps(float nextRefresh, float runTime, float solverTimeStep);
float ConvergenceTime(const Session& s);
void AdviseStopTime(Session& s, Ui& ui);
// The stop-time checks of Start Test; true when the test may start.
bool StopTimeChecks(Session& s, Ui& ui);

// Solver entry points, as the libraries export them.
using CpuEntry = int (*)(float*, float*, float*, float*, float*, float*, float, float, int, int);
using GpuEntry = int (*)(float*, float*, float*, float, float, int, int);

// Where the run loop gets its solver entry points. The default loads the
// libraries by name; tests inject their own.
struct SolverBinding {
  std::function<CpuEntry(const std::string& name)> cpu;  // "ST3" or "HT3"; throws on failure
  std::function<GpuEntry()> gpu;                         // "GP3"; throws on failure
};
SolverBinding DefaultSolverBinding();

void StartTest(Session& s, Ui& ui, const SolverBinding& solvers);
// The loop Start Test uses for s.settings.processor (1 ST3, 2 HT3, 3 GPU); the
// batch driver calls it with batch = true. Binds the CPU entry point first.
void RunSelectedTest(Session& s, Ui& ui, bool batch, const SolverBinding& solvers);
void StopTest(Session& s, Ui& ui);
void RunCpuTest(Session& s, Ui& ui, bool batch, CpuEntry entry);
void RunGpuTest(Session& s, Ui& ui, bool batch, const SolverBinding& solvers);
void ResetSession(Session& s, Ui& ui);
void ShowUnstableMessage(Ui& ui);
void ShowErrorReport(Ui& ui, const std::string& description, int number);

// Results.
// The five display properties (Mach, rho/rhos, p/ps, T/Ts, dS/cv) of one cell's
// conserved state, as the refresh derives them.
std::array<float, kPropertyCount> CellProperties(const float* state, float gamma);
void RefreshResults(Session& s, Ui& ui);
void MirrorWallCells(Session& s);
void ExchangeLevels(Session& s);
void IntegrateForces(Session& s);
void BuildColorTable(Session& s, Ui& ui);
void DrawLegend(Session& s, Ui& ui);
void UpdateLegend(Session& s, Ui& ui);

// A run-time error inside the core, carrying its number (5 = unstable computation).
struct RunError : std::runtime_error {
  int number;
  RunError(int n, const std::string& what) : std::runtime_error(what), number(n) {}
};

}  // namespace zpr
