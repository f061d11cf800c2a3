#include "run/time_step.h"

#include <algorithm>
#include <cmath>

#include "core/format.h"

namespace zpr {

float OrderStepFactor(int order) { return order == kSecondOrder ? kSecondOrderStepFactor : 1.0f; }

long SteadyCycles(const Session& s) {
  const float step = ComputeTimeStep(s).solverTimeStep;
  return step > 0 ? std::lround(double(s.settings.runTime) / double(step)) : 0;
}

long SteadyMostCycles(const Session& s) {
  const float step = ComputeTimeStep(s).solverTimeStep;
  // The loop stops once the run time reaches the stop: a rounding's excess is no further cycle.
  return step > 0 ? std::lround(std::ceil(double(s.settings.stopTime) / double(step) - 1e-6)) : 0;
}

std::string SteadyRefreshText() {
  if (kSteadyRefreshCycles == 1) return "a refresh every cycle";
  return "a refresh every " + fmt::integer(kSteadyRefreshCycles) + " cycles";
}

std::string FlowLine(const Session& s) {
  if (!s.settings.scheme.steady) return {};
  const long most = SteadyMostCycles(s);
  return std::string(ChoiceOf(SchemeChoiceId::Steady).logLabel) + " : Steady, " + SteadyRefreshText() +
         ", at most " + fmt::integer(most) + " cycles (to Stop Time)";
}

std::vector<std::string> SchemeLines(const Session& s) {
  std::vector<std::string> lines{OrderLine(s.settings.scheme.order)};
  if (std::string flow = FlowLine(s); !flow.empty()) lines.push_back(std::move(flow));
  return lines;
}

std::string OrderLine(int order) {
  std::string line = std::string(ChoiceOf(SchemeChoiceId::Order).logLabel) + " : " + OrderName(order);
  const float factor = OrderStepFactor(order);
  if (factor != 1.0f) line += ", solver step x " + fmt::fixed(factor, 3);
  return line;
}

TimeStepQuantities ComputeTimeStep(const Session& s) {
  const TunnelSettings& t = s.settings;
  TimeStepQuantities q;
  q.displayInterval = t.timeStep / 1000.0f;
  const double soundSpeed =
      std::sqrt(double(t.specificHeatRatio) * double(t.gasConstant) * double(t.staticTemperature));  // m/s
  // Time sound needs to cross D/250 metres (250, not the 240 gu the diameter spans).
  const float crossing = static_cast<float>(double(s.modelValues.modelDiameter) / (250.0 * soundSpeed));
  // A factor of 1 (the first order's) leaves the step's bits as they are.
  q.dt = 1.0f / (2.0f * t.machNumber + 1.0f) / static_cast<float>(t.stability) * OrderStepFactor(t.scheme.order);
  q.solverTimeStep = crossing * q.dt;
  q.nextRefresh = (std::floor(t.runTime / q.displayInterval) + 1.0f) * q.displayInterval;
  return q;
}

int GpuSteps(float nextRefresh, float runTime, float solverTimeStep) {
  return static_cast<int>(std::floor((nextRefresh - runTime) / solverTimeStep)) + 1;
}

float ConvergenceTime(const Session& s) {
  const TunnelSettings& t = s.settings;
  const float m = t.machNumber;
  // Time the free stream needs to travel one model diameter.
  const float flowThrough = static_cast<float>(double(s.modelValues.modelDiameter) / FreeStreamSpeed(t));
  float k = 7;
  if (m < 0.8f || m > 1.2f) k = 6;
  if (m < 0.5f) k = 5;
  if (m < 0.3f) k = 4;
  if (m < 0.2f) k = 3;
  return k * flowThrough;
}

void AdviseStopTimeSettings(Session& s) {
  TunnelSettings& t = s.settings;
  float stop = static_cast<float>(fmt::roundHalfEven(ConvergenceTime(s), 3));
  if (stop < t.runTime) stop = t.runTime;
  t.stopTime = std::clamp(stop, RuleOf(Setting::StopTime).lower, RuleOf(Setting::StopTime).upper);

  // A refresh every tenth of the stop time; one refresh at the end on the GPU.
  // The monitor needs several windows of refreshes to tell settled forces from
  // a pause in a moving history, on every processor.
  float step = static_cast<float>(fmt::roundHalfEven(t.stopTime * 100.0f, 2));
  if (t.processor == Processor::Gpu) step *= 10.0f;
  if (s.settle.stopWhenSettled) step = SettleTimeStep(s);
  step = std::clamp(step, RuleOf(Setting::TimeStep).lower, RuleOf(Setting::TimeStep).upper);
  t.timeStep = step;
}

namespace {
// The settle Time Step (ms) before rounding: a third of the stop time shared
// over K refreshes, and at most one flow pass. A body small against the tunnel
// has settled forces after a few of its own flow passes, long before a third of
// the tunnel's stop time.
double settleStepExact(const Session& s) {
  const int refreshes = 3 * std::max(s.settle.refreshes, 2);
  double step = double(s.settings.stopTime) * 1000.0 / refreshes;
  const double pass = FlowPassTime(s) * 1000.0;
  if (pass > 0) step = std::min(step, pass);
  return step;
}
}  // namespace

float SettleTimeStep(const Session& s) { return static_cast<float>(fmt::roundHalfEven(settleStepExact(s), 2)); }

std::optional<float> ShortenTimeStepToSettle(Session& s) {
  // A steady test refreshes by its cycles, not by the Time Step.
  if (!s.settle.stopWhenSettled || s.settings.scheme.steady) return std::nullopt;
  TunnelSettings& t = s.settings;
  float step = SettleTimeStep(s);
  if (step < RuleOf(Setting::TimeStep).lower) step = float(settleStepExact(s));
  if (t.timeStep <= step) return std::nullopt;
  t.timeStep = step;
  return step;
}

std::string TimeStepShortenedLine(float timeStep) {
  return "Time Step shortened to " + (timeStep < RuleOf(Setting::TimeStep).lower ? fmt::sci3(timeStep) : fmt::fixed(timeStep, 2)) +
         " ms so that the forces can be seen to settle.";
}




StopTimeVerdict CheckStopTime(const Session& s) {
  const TunnelSettings& t = s.settings;
  if (t.stopTime <= t.runTime) return StopTimeVerdict::NotAfterRunTime;
  // A steady test's stop only bounds its cycles: the monitor ends it.
  if (t.scheme.steady) return StopTimeVerdict::Fine;
  const double convergence = ConvergenceTime(s);
  if (0.9 * convergence > t.stopTime) return StopTimeVerdict::TooShort;
  if (1.5 * convergence < t.stopTime) return StopTimeVerdict::TooLong;
  return StopTimeVerdict::Fine;
}

}  // namespace zpr
