// The tunnel and flow text boxes, the two choice menus of the Run menu and its
// order item.
#include <algorithm>

#include "app/app.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "run/run.h"
#include "run/time_step.h"

namespace zpr {

// Particle diameter and CAD deflection come first because they are stored outside TunnelSettings;
// the remaining boxes are read through the member pointer from FieldOf.
std::string settingsBoxText(const Session& s, Setting box) {
  if (box == Setting::ParticleDiameter) return fmt::fixed(s.display.particleDiameter, RuleOf(box).decimals);
  if (box == Setting::CadDeflection) return fmt::fixed(s.modelImport.cadDeflection, RuleOf(box).decimals);
  return fmt::fixed(s.settings.*FieldOf(box), RuleOf(box).decimals);
}

std::string runTimeText(const Session& s) { return fmt::fixed(s.settings.runTime, 4); }

// Typed text is never refused: it is turned into a value the box's rule allows and stored, and the
// returned text is what the box should then show.
std::string ValidateSettingsBox(Session& s, Ui& ui, Setting box, const std::string& typed) {
  const double value = fmt::leadingNumber(typed);
  if (box == Setting::ParticleDiameter) {
    s.display.particleDiameter = RoundToRule(box, value);
    ui.notify(Notice::ParticleSpheres);
    ui.notify(Notice::Redraw);
    return settingsBoxText(s, box);
  }
  if (box == Setting::CadDeflection) {
    s.modelImport.cadDeflection = RoundToRule(box, value);
    return settingsBoxText(s, box);
  }

  // For the stop time the run time acts as a second lower bound: with 0.8 s already run, typing
  // 0.5 stores 0.8. The outer clamp comes last, so the rule's limits win over the run time.
  float v = ClampToRule(box, value);
  if (box == Setting::StopTime) {
    // A test can never be asked to stop before the time it has already reached.
    v = std::clamp(std::max(v, s.settings.runTime), RuleOf(box).lower, RuleOf(box).upper);
  }
  s.settings.*FieldOf(box) = v;
  return settingsBoxText(s, box);
}

void ShowTunnelSettings(Session&, Ui& ui) { ui.notify(Notice::TunnelBoxes); }

// An invalid index changes nothing and sends no notice.
void ChooseStability(Session& s, Ui& ui, int index) {
  if (!ValidStability(index)) return;
  s.settings.stability = index;
  ui.notify(Notice::ProcessorMenu);
}

void ChooseProcessor(Session& s, Ui& ui, int index) {
  // Checked before the cast, so no value outside the three menu choices becomes a Processor.
  if (index < 1 || index > 3) return;
  const auto processor = static_cast<Processor>(index);
  // The GPU item is disabled on a machine without a capable device; refuse it here too.
  if (processor == Processor::Gpu && !s.gpuMenuEnabled) return;
  s.settings.processor = processor;
  ui.notify(Notice::ProcessorMenu);
}

// values[0] is the unticked setting and values[1] the ticked one. Unticking is accepted without
// asking; ticking needs the choice to be offered for the current processor.
void ChooseSchemeChoice(Session& s, Ui& ui, const SchemeChoice& choice, bool checked) {
  if (!checked || ChoiceOffered(s.schemes, s.settings.processor, choice))
    s.settings.scheme.*choice.field = choice.values[checked ? 1 : 0];
  // A refused tick is taken back on the menu too.
  ui.notify(Notice::ProcessorMenu);
}

// A ticked item stays enabled even when the current processor does not offer it, otherwise it
// could not be unticked. While a test or batch shows as running, the item is disabled regardless.
bool SchemeItemEnabled(const Session& s, const SchemeChoice& choice) {
  if (ShownUiState(s) == UiState::Running) return false;
  return Checked(s.settings.scheme, choice) || ChoiceOffered(s.schemes, s.settings.processor, choice);
}

void AdviseStopTime(Session& s, Ui& ui) {
  AdviseStopTimeSettings(s);
  ui.notify(Notice::TunnelBoxes);
}

// True means the test may start. A stop time not after the run time is a hard refusal; too short
// or too long is only a warning that OK overrides.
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
  // An empty text means no warning, and the short circuit then skips the box. Cancel puts the
  // advised stop time in place and still returns false, so the test does not start on the new
  // value by itself.
  if (!text.empty() && ui.message(MsgIcon::Exclamation, MsgButtons::OkCancel, kTitle, text, true) == MsgAnswer::Cancel) {
    AdviseStopTime(s, ui);
    return false;
  }
  return true;
}

}  // namespace zpr
