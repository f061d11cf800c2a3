// Application-level operations of the core: log, interface states, start-up,
// tunnel settings boxes, choice menus, help commands and display-control resets.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "core/session.h"
#include "run/run.h"
#include "app/ui.h"

namespace zpr {

// Appends a message to the log and lets the window process pending events
// before returning (so a Stop Test click is seen during long work).
void WriteLog(Session& s, Ui& ui, const std::string& text);
// Replaces the whole log by its start line ("Log started on " and the local
// time), then processes pending events as WriteLog does.
void StartNewLog(Session& s, Ui& ui);

// Controls and menu items that the state table switches.
enum class Control : int {
  FrameFlow, FrameTunnel, MenuFile, MenuEdit, MenuView, MenuHelp, MenuRun,
  LoadModel, SaveModel, LoadSetup, SaveSetup, LoadTest, SaveTest, RunBatch,
  InvertNormals, InvertFacets, ChangeAxes, ChangeAngles, GroundModel, RefineSurface, CreateMesh, RepairModel,
  Stability, Processor, StartTest, StopTest,
  Count
};
enum class Switch : char { Keep, Enable, Disable };

// One row of the state table: the switch of every control, and the captions of
// chkNormal, chkBack, chkColor and lblMain(6) (empty = left as it is).
struct UiStateRow {
  std::array<Switch, static_cast<int>(Control::Count)> controls{};
  std::string normalCaption, backCaption, colorCaption, transparencyCaption;
};
UiStateRow uiStateRow(UiState state);

// Applies the table for s.uiState (through Notice::UiState).
void ApplyUiState(Session& s, Ui& ui);
// The state whose row the window shows: s.uiState, except that during a batch
// the states between its runs (Empty, Meshed) show as Running, so the window
// offers only what a running test offers.
UiState ShownUiState(const Session& s);
// Sets the state and applies it.
void SetUiState(Session& s, Ui& ui, UiState state);

// Start-up of the main window and its parts.
void Startup(Session& s, Ui& ui);
void InitSession(Session& s, Ui& ui);
// The GPU rule: enables the GPU choice and makes it the processor when capable.
void ApplyGpuRule(Session& s, Ui& ui);
// Returns true when the window may close (the user answered Yes).
bool ClosingQuery(Session& s, Ui& ui);

// The settings text boxes: one box for each typed setting of core/setting_rules.h.
// Applies the text-box rule and returns the text to write back into the box.
std::string ValidateSettingsBox(Session& s, Ui& ui, Setting box, const std::string& typed);
void ShowTunnelSettings(Session& s, Ui& ui);
// Text of each box as ShowTunnelSettings writes it.
std::string settingsBoxText(const Session& s, Setting box);
std::string runTimeText(const Session& s);

// AdviseStopTimeSettings and the boxes' refresh.
void AdviseStopTime(Session& s, Ui& ui);
// The stop-time checks of Start Test with their questions; true when the test may start.
bool StopTimeChecks(Session& s, Ui& ui);

void ChooseStability(Session& s, Ui& ui, int index);
// `index` is the menu item number of the choice (the value of its Processor).
void ChooseProcessor(Session& s, Ui& ui, int index);
// A scheme choice's Run-menu item ("Second-Order Accuracy", "Steady Flow")
// ticked (true) or cleared: the scheme of the next start. A tick is refused
// where the processor's library lacks the choice's entries.
void ChooseSchemeChoice(Session& s, Ui& ui, const SchemeChoice& choice, bool checked);
// Whether the item can be clicked: never while a test runs; otherwise when the
// processor's library offers the choice, or to clear it when it is ticked.
bool SchemeItemEnabled(const Session& s, const SchemeChoice& choice);

// File, Clear: the reset, then a new log.
void CmdClear(Session& s, Ui& ui);

// Help menu.
void OpenGpuGuide(Session& s, Ui& ui);
void ShowTutorialVideo(Session& s, Ui& ui);
void ShowTechnicalSupport(Session& s, Ui& ui);

// What the display controls are reset for; each leaves its own starting switches.
enum class DisplayPurpose {
  Clear,        // the window emptied
  NewModel,     // an STL model read
  LoadedSetup,  // a setup file read
  LoadedTest,   // a test file read, or a batch step (whose flow is shown on the facets)
};

// Display controls back to their starting positions for `purpose`.
void ResetDisplayControls(Session& s, Ui& ui, DisplayPurpose purpose);

}  // namespace zpr

// The commands of the other menus.
#include "app/error_box.h"
#include "app/files.h"
#include "app/model_commands.h"
#include "app/run_commands.h"
