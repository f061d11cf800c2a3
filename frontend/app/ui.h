// The Ui port: everything the core needs from a person or from the window.
// The Qt shell implements it; tests use the scripted fake in tests/support.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zpr {

struct DimensionsDialogState;

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// Titles of the system's message boxes.
inline constexpr const char* kTitle = " Ventaris";
inline constexpr const char* kTitleError = " Ventaris  -  Error";
inline constexpr const char* kTitleWarning = " Ventaris  -  Warning";
inline constexpr const char* kTitleInfo = " Ventaris  -  Info";
inline constexpr const char* kTitleHelp = " Ventaris  -  Help";
inline constexpr const char* kTitleQuery = " Ventaris  -  Query";
inline constexpr char kCR = '\r';

// What changed, so the shell can update its widgets from the Session.
enum class Notice {
  UiState,        // apply the state table, menu check marks and captions (ApplyUiState)
  TunnelBoxes,    // rewrite the Tunnel and Flow text boxes from TunnelSettings
  RunTimeBox,     // txtRun only
  Legend,         // legend bars, labels, tagger and visibility of picScale
  Stats,          // force panel values and visibility of picStats
  ModelList,      // the model's display list must be rebuilt
  CutPlaneList,
  ParticleList,     // trace the particles again and rebuild their list
  ParticleSpheres,  // the particle diameter changed: the same points, spheres of the new size
  GridList,
  GroundList,
  Lighting,
  DisplayControls,  // check boxes, sliders and option buttons from DisplaySettings
  Redraw,         // repaint the viewport
  ProcessorMenu,  // the Run menu's marks, the enabled state of "GPU - CUDA Core" and of the order item
};

class Ui {
 public:
  virtual ~Ui() = default;

  // The log changed: `text` was appended (or, with replaced, is the whole new log).
  // The shell shows it; the caller processes pending events afterwards.
  virtual void logChanged(const std::string& text, bool replaced) = 0;

  // A modal message box. Lines in `text` are separated by CR.
  virtual MsgAnswer message(MsgIcon icon, MsgButtons buttons, const std::string& title, const std::string& text,
                            bool beep = false) = 0;
  virtual void beep() = 0;

  // Busy pointer of the window (hourglass) on or off.
  virtual void setBusy(bool busy) = 0;
  // Lets the window process the events that are pending.
  virtual void processEvents() = 0;

  virtual void notify(Notice what) = 0;

  // File dialogs; an empty result means cancelled. `filter` is "Text (*.ext)|*.ext".
  virtual std::string askOpenFile(const std::string& title, const std::string& filter,
                                  const std::string& folder) = 0;
  virtual std::string askSaveFile(const std::string& title, const std::string& filter,
                                  const std::string& folder) = 0;
  // A line of text typed into a small modal box that opens with `text`; nullopt
  // when cancelled. A Ui without such a box cancels.
  virtual std::optional<std::string> askText(const std::string& /*title*/, const std::string& /*label*/,
                                             const std::string& /*text*/) {
    return std::nullopt;
  }
  // The colour chooser; nullopt when cancelled. The colour is packed red + 256 green + 65536 blue.
  virtual std::optional<std::uint32_t> askColor() = 0;

  // Modal dialogs whose behaviour lives in the core (frontend/model/dialogs.h);
  // the shell shows them and forwards each control event to the core.
  virtual void runDimensionsDialog(DimensionsDialogState& dialog) = 0;
  virtual void runAttitudeDialog() = 0;

  // The clock window of CPU runs.
  virtual void clockOpen() = 0;
  virtual void clockUpdate(const std::string& cpuText, const std::string& runText) = 0;
  virtual void clockClose() = 0;

  // Opens a document with the desktop's associated application. Returns 0 on
  // success, 1 when the file does not exist, 2 on any other failure.
  virtual int openDocument(const std::string& path) = 0;
};

}  // namespace zpr
