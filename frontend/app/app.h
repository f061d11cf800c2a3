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

// Appends a message to the log (or restarts it for "New Log") and lets the window
// process pending events before returning.
void WriteLog(Session& s, Ui& ui, const std::string& text);

// Controls and menu items that the state table switches.
enum class Control : int {
  FrameFlow, FrameTunnel, MenuFile, MenuEdit, MenuView, MenuHelp, MenuRun,
  LoadModel, SaveModel, LoadSetup, SaveSetup, LoadTest, SaveTest, RunBatch,
  InvertNormals, InvertFacets, ChangeAxes, ChangeAngles, GroundModel, RefineSurface, CreateMesh,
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
// Sets the state and applies it.
void SetUiState(Session& s, Ui& ui, UiState state);

// Start-up of the main window and its parts.
void Startup(Session& s, Ui& ui);
void InitSession(Session& s, Ui& ui);
// The GPU rule: enables the GPU choice and makes it the processor when capable.
void ApplyGpuRule(Session& s, Ui& ui);
// Returns true when the window may close (the user answered Yes).
bool ClosingQuery(Session& s, Ui& ui);

// The settings text boxes.
enum class SettingsBox { Mach, Pressure, Temperature, GasConstant, Gamma, TimeStep, StopTime, ParticleDiameter };
// Applies the text-box rule and returns the text to write back into the box.
std::string ValidateSettingsBox(Session& s, Ui& ui, SettingsBox box, const std::string& typed);
void ShowTunnelSettings(Session& s, Ui& ui);
// Text of each box as ShowTunnelSettings writes it.
std::string settingsBoxText(const Session& s, SettingsBox box);
std::string runTimeText(const Session& s);

// AdviseStopTimeSettings and the boxes' refresh.
void AdviseStopTime(Session& s, Ui& ui);
// The stop-time checks of Start Test with their questions; true when the test may start.
bool StopTimeChecks(Session& s, Ui& ui);

void ChooseStability(Session& s, Ui& ui, int index);
void ChooseProcessor(Session& s, Ui& ui, int index);

// File, Clear: the reset, then a new log.
void CmdClear(Session& s, Ui& ui);

// Help menu.
void OpenGpuGuide(Session& s, Ui& ui);
void ShowTutorialVideo(Session& s, Ui& ui);
void ShowTechnicalSupport(Session& s, Ui& ui);

// Display controls back to their starting positions for a purpose:
// 0 Clear, 1 new STL model, 2 setup file read, 3 test file read or batch step.
void ResetDisplayControls(Session& s, Ui& ui, int purpose);

}  // namespace zpr

// The commands of the other menus.
#include "app/error_box.h"
#include "app/files.h"
#include "app/model_commands.h"
#include "app/run_commands.h"
