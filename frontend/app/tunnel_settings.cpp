// The tunnel and flow text boxes and the two choice menus of the Run menu.
#include "app/app.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "run/time_step.h"

namespace zpr {

namespace {

// Accepted range and decimals of a settings box.
struct BoxRule {
  float lower, upper;
  int decimals;
};

BoxRule ruleOf(SettingsBox box) {
  switch (box) {
    case SettingsBox::Mach: return {0.1f, 25.0f, 3};
    case SettingsBox::Pressure: return {0.1f, 9500.0f, 1};
    case SettingsBox::Temperature: return {100.0f, 1000.0f, 1};
    case SettingsBox::GasConstant: return {10.0f, 9000.0f, 1};
    case SettingsBox::Gamma: return {1.01f, 1.99f, 3};
    case SettingsBox::TimeStep: return {0.01f, 950.0f, 2};
    case SettingsBox::StopTime: return {0.001f, 95.0f, 3};
    case SettingsBox::ParticleDiameter: return {0.2f, 5.0f, 1};
  }
  return {0, 0, 0};
}

// The TunnelSettings field of a box; null for the particle diameter, which is
// a display setting held in double precision.
float TunnelSettings::*fieldOf(SettingsBox box) {
  switch (box) {
    case SettingsBox::Mach: return &TunnelSettings::machNumber;
    case SettingsBox::Pressure: return &TunnelSettings::staticPressure;
    case SettingsBox::Temperature: return &TunnelSettings::staticTemperature;
    case SettingsBox::GasConstant: return &TunnelSettings::gasConstant;
    case SettingsBox::Gamma: return &TunnelSettings::specificHeatRatio;
    case SettingsBox::TimeStep: return &TunnelSettings::timeStep;
    case SettingsBox::StopTime: return &TunnelSettings::stopTime;
    case SettingsBox::ParticleDiameter: return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string settingsBoxText(const Session& s, SettingsBox box) {
  if (box == SettingsBox::ParticleDiameter) return fmt::fixed(s.display.particleDiameter, 1);
  return fmt::fixed(s.settings.*fieldOf(box), ruleOf(box).decimals);
}

std::string runTimeText(const Session& s) { return fmt::fixed(s.settings.runTime, 4); }

std::string ValidateSettingsBox(Session& s, Ui& ui, SettingsBox box, const std::string& typed) {
  const BoxRule rule = ruleOf(box);
  const double rounded = fmt::roundHalfEven(fmt::leadingNumber(typed), rule.decimals);

  if (box == SettingsBox::ParticleDiameter) {
    double d = rounded;
    if (d < 0.2) d = 0.2;
    if (d > 5.0) d = 5.0;
    s.display.particleDiameter = d;
    // The spheres change size without new tracing.
    ui.notify(Notice::ParticleList);
    ui.notify(Notice::Redraw);
    return settingsBoxText(s, box);
  }

  float v = static_cast<float>(rounded);
  if (box == SettingsBox::StopTime) {
    // A test can never be asked to stop before the time it has already reached.
    if (v < s.settings.runTime) v = s.settings.runTime;
    if (v < rule.lower) v = rule.lower;
    if (v > rule.upper) v = rule.upper;
  } else {
    if (v < rule.lower) v = rule.lower;
    if (v > rule.upper) v = rule.upper;
  }
  s.settings.*fieldOf(box) = v;
  return settingsBoxText(s, box);
}

void ShowTunnelSettings(Session&, Ui& ui) { ui.notify(Notice::TunnelBoxes); }

void ChooseStability(Session& s, Ui& ui, int index) {
  if (index < 1 || index > 3) return;
  s.settings.stability = index;
  ui.notify(Notice::ProcessorMenu);
}

void ChooseProcessor(Session& s, Ui& ui, int index) {
  if (index < 1 || index > 3) return;
  const auto processor = static_cast<Processor>(index);
  // The GPU item is disabled on a machine without a capable device; refuse it here too.
  if (processor == Processor::Gpu && !s.gpuMenuEnabled) return;
  s.settings.processor = processor;
  ui.notify(Notice::ProcessorMenu);
}

void AdviseStopTime(Session& s, Ui& ui) {
  AdviseStopTimeSettings(s);
  ui.notify(Notice::TunnelBoxes);
}

bool StopTimeChecks(Session& s, Ui& ui) {
  const StopTimeVerdict verdict = CheckStopTime(s);
  if (verdict == StopTimeVerdict::NotAfterRunTime) {
    ui.message(MsgIcon::Exclamation, MsgButtons::Ok, kTitle,
               std::string("The Stop Time must be greater than the  ") + kCR + "Run Time for the tunnel to start. " +
                   kCR,
               true);
    return false;
  }
  std::string text;
  if (verdict == StopTimeVerdict::TooShort)
    text = std::string("The Stop Time should be greater  ") + kCR + " for the flow to converge. " + kCR;
  else if (verdict == StopTimeVerdict::TooLong)
    text = std::string("The Stop Time is greater than necessary ") + kCR + " for the flow to fully converge.  " + kCR;
  if (!text.empty() && ui.message(MsgIcon::Exclamation, MsgButtons::OkCancel, kTitle, text, true) == MsgAnswer::Cancel) {
    AdviseStopTime(s, ui);
    return false;
  }
  return true;
}

}  // namespace zpr
