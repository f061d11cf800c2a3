// The log writer and the interface state table of the main window.
#include <chrono>

#include "app/app.h"
#include "core/format.h"
#include "run/run.h"

namespace zpr {

void WriteLog(Session& s, Ui& ui, const std::string& text) {
  std::string chunk;
  chunk.reserve(text.size() + 2);
  chunk += kCR;
  chunk += text;
  chunk += kCR;
  s.logText += chunk;
  ui.logChanged(chunk, false);
  // Keeps the log and the viewport live during long work and lets a Stop Test click through.
  ui.processEvents();
}

void StartNewLog(Session& s, Ui& ui) {
  s.logText = "Log started on " + fmt::dateTime(std::chrono::system_clock::now()) + kCR;
  ui.logChanged(s.logText, true);
  ui.processEvents();
}

namespace {

constexpr int kStates = 8;
constexpr int kControls = static_cast<int>(Control::Count);

// The state table: one string per control, one character per state 0..7
// (E enable, D disable, - leave as it is). Frames Model, Lighting and Grid,
// the colour and View items and the sub-items of Stability, Processor and
// Change Axes are never switched and so are absent.
constexpr std::array<const char*, kControls> kStateTable{
    /* FrameFlow      */ "EEEEEEDE",
    /* FrameTunnel    */ "EEEEEEDD",
    /* MenuFile       */ "EEEEEEDE",
    /* MenuEdit       */ "DEEEEEDD",
    /* MenuView       */ "EEEEEEEE",
    /* MenuHelp       */ "EEEEEEDE",
    /* MenuRun        */ "DDDDDEEE",
    /* LoadModel      */ "EDDDDD-D",
    /* SaveModel      */ "DEDDDD-D",
    /* LoadSetup      */ "EDDDDD-D",
    /* SaveSetup      */ "DDDDDE-E",
    /* LoadTest       */ "EDDDDD-D",
    /* SaveTest       */ "DDDDDD-E",
    /* RunBatch       */ "EDDDDD-D",
    /* InvertNormals  */ "-EDDDD--",
    /* InvertFacets   */ "-EDDDD--",
    /* ChangeAxes     */ "-EDDDD--",
    /* ChangeAngles   */ "-EDDDD--",
    /* GroundModel    */ "-EEDDD--",
    /* RefineSurface  */ "-EEEDD--",
    /* CreateMesh     */ "-DDDED--",
    /* RepairModel    */ "-EEEEE--",
    /* Stability      */ "-----EDE",
    /* Processor      */ "-----EDE",
    /* StartTest      */ "-----EDE",
    /* StopTest       */ "-----DED",
};

// Captions of chkNormal, chkBack, chkColor and lblMain(6); states 1 to 4 and 6 keep them.
struct Captions {
  const char *normal, *back, *color, *transparency;
};
constexpr Captions kEmptyCaptions{"Facet Normals", "Red Facet Back", "Random Colors", "Transparency"};
constexpr Captions kMeshedCaptions{"Cut-Cell Normals", "Red Facet Back", "Random Colors", "Transparency"};
constexpr Captions kResultsCaptions{"Cut-Cell Normals", "Bad Cells Black", "Flow Colors", "Flow Transparency"};

Switch toSwitch(char c) { return c == 'E' ? Switch::Enable : c == 'D' ? Switch::Disable : Switch::Keep; }

}  // namespace

UiStateRow uiStateRow(UiState state) {
  UiStateRow row;
  int index = static_cast<int>(state);
  if (index < 0 || index >= kStates) return row;  // an unknown state switches nothing
  for (int c = 0; c < kControls; ++c) row.controls[c] = toSwitch(kStateTable[c][index]);
  const Captions* captions = state == UiState::Empty    ? &kEmptyCaptions
                             : state == UiState::Meshed  ? &kMeshedCaptions
                             : state == UiState::Results ? &kResultsCaptions
                                                         : nullptr;
  if (captions) {
    row.normalCaption = captions->normal;
    row.backCaption = captions->back;
    row.colorCaption = captions->color;
    row.transparencyCaption = captions->transparency;
  }
  return row;
}

void ApplyUiState(Session&, Ui& ui) { ui.notify(Notice::UiState); }

UiState ShownUiState(const Session& s) {
  if (s.run.batchRunning && s.uiState != UiState::Results) return UiState::Running;
  return s.uiState;
}

void SetUiState(Session& s, Ui& ui, UiState state) {
  s.uiState = state;
  ApplyUiState(s, ui);
}

void CmdClear(Session& s, Ui& ui) {
  ResetSession(s, ui);
  StartNewLog(s, ui);
}

}  // namespace zpr
