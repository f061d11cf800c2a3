// STL files as the window reads and writes them: the log lines, the load
// epilogue with the Dimensions & Units dialog, the messages, and the Load Model
// and Save Model commands.
#include <algorithm>
#include <cmath>
#include <new>

#include "app/app.h"
#include "app/control_rules.h"
#include "app/dialogs.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "model/model.h"
#include "model/model_file.h"
#include "model/stl_file.h"
#include "run/run.h"

namespace zpr {
namespace {

constexpr const char* kFilter = "STL Files (*.stl)|*.stl";
constexpr const char* kAsciiInvalid = "Ascii STL file invalid. Unable to read!";
constexpr const char* kBinaryInvalid = "Binary STL file invalid. Unable to read!";
constexpr const char* kCoincident = "All vertices of the STL model coincide. Unable to read!";
constexpr const char* kAsciiUnsaved = "Unable to save Ascii STL file.";
constexpr const char* kBinaryUnsaved = "Unable to save binary STL file.";

// Three decimals put the last digit of a length in metres at one millimetre.
std::string F(float x) { return fmt::fixed(x, 3); }

}  // namespace

// Runs after a reader has filled s.model. The dialog must close before anything is logged: mv
// refers to the session's own values, so the dimensions, area and spacing written below are the
// ones dimensionsClose leaves behind, not those the reader set.
void FinishModelLoad(Session& s, Ui& ui) {
  ModelValues& mv = s.modelValues;
  ui.setBusy(false);  // the Dimensions & Units dialog shows the normal pointer
  DimensionsDialogState dialog = dimensionsOpen(s);
  ui.runDimensionsDialog(dialog);
  dimensionsClose(s, dialog);

  // Summed in double, because adding many small float areas to a growing float total would drop
  // their low digits.
  double areaSum = 0;
  for (float a : s.model.areas) areaSum += a;
  // Facet areas are in squared grid units, so the factor is applied twice. At 0.02 m per unit, an
  // area of 5000 becomes 5000 * 0.02 * 0.02 = 2 m².
  const double metresPerUnit = gridUnitMetres(mv);
  WriteLog(s, ui, "Model of " + fmt::integer(s.model.facetCount()) + " facets with dimensions (m) :");
  WriteLog(s, ui, "Length - X : " + F(mv.modelLength));
  WriteLog(s, ui, " Width - Y : " + F(mv.modelWidth));
  WriteLog(s, ui, "Height - Z : " + F(mv.modelHeight));
  WriteLog(s, ui, "Surface Area (m²) : " + fmt::fixed(areaSum * metresPerUnit * metresPerUnit, 3));
  resetViewAndGrid(s);
  AdviseStopTime(s, ui);
  WriteLog(s, ui, "Grid spacing (m) : " + F(mv.gridSpacing));
  // The spacing is in metres and a grid unit is a 25th of it, so the factor to millimetres is 1000
  // / 25 = 40: a spacing of 0.5 m gives 20 mm.
  WriteLog(s, ui, "Grid unit = gu (mm) : " + F(mv.gridSpacing * 40));
  // Applied last because the dialog and each WriteLog above let the window handle events. The
  // controls for a loaded model are switched on once its values are complete.
  SetUiState(s, ui, UiState::ModelLoaded);
}

namespace {

// Reads the file and, when that succeeds, runs the rest of the load. A failure
// leaves no model and the model-level values as they were before the read.
bool loadStl(Session& s, Ui& ui, const std::string& path, StlFormat format) {
  int number = 0;
  // The message follows the format that was tried; only an StlError marked coincident replaces it.
  const char* message = format == StlFormat::Binary ? kBinaryInvalid : kAsciiInvalid;
  try {
    ReadStlFile(s, path, format);
    // Stays inside the try: a StlError or FileError raised during the epilogue also ends in
    // clearModel and the error message.
    FinishModelLoad(s, ui);
    return true;
  } catch (const StlError& e) {
    number = e.number;
    if (e.coincident) message = kCoincident;
  } catch (const FileError& e) {
    number = e.number;
  }
  // Removes whatever was read or partly set up before the error is shown, so no half-loaded model
  // stays behind.
  clearModel(s, ui);
  ShowNumberedError(s, ui, message, number);
  return false;
}

// Writes the model; a failure shows `failMessage` with its number.
bool saveStl(Session& s, Ui& ui, const std::string& path, StlFormat format, const char* failMessage) {
  try {
    WriteStlFile(s, path, format);
    return true;
  } catch (const FileError& e) {
    ShowNumberedError(s, ui, failMessage, e.number);
  }
  return false;
}

}  // namespace

// The path is logged before the read, so the log names the file even when the read fails. The CR
// puts the path on a line of its own.
bool readAsciiStl(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Reading Ascii format : ") + kCR + path);
  return loadStl(s, ui, path, StlFormat::Ascii);
}

bool readBinaryStl(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Reading binary format : ") + kCR + path);
  return loadStl(s, ui, path, StlFormat::Binary);
}

// A failure has already been shown by saveStl when this returns false, so a caller need not report
// it again.
bool writeAsciiStl(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Writing Ascii format : ") + kCR + path);
  return saveStl(s, ui, path, StlFormat::Ascii, kAsciiUnsaved);
}

bool writeBinaryStl(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Writing binary format : ") + kCR + path);
  return saveStl(s, ui, path, StlFormat::Binary, kBinaryUnsaved);
}

// Cancelling the dialog returns an empty path and keeps the current model, since clearing happens
// only later, in LoadModelWith.
void CmdLoadModel(Session& s, Ui& ui, bool binary) {
  std::string path = ui.askOpenFile(binary ? "Load Model - Binary STL" : "Load Model - ASCII STL", kFilter,
                                    s.folders.stl.string());
  if (!path.empty()) LoadModelFile(s, ui, path, binary);
}

// Common frame for replacing the model. The old one is cleared before `read` runs, so a failed
// read leaves none rather than the previous one. `read` returns nothing, and the steps after it
// run either way. The busy pointer is switched on here but not off: the caller does that when its
// own work is finished, as LoadModelFile does.
void LoadModelWith(Session& s, Ui& ui, const std::function<void()>& read) {
  ui.setBusy(true);
  clearModel(s, ui);
  ResetDisplayControls(s, ui, DisplayPurpose::NewModel);
  read();
  CheckModelInLog(s, ui);
  // The lists are rebuilt before the repaint is asked for, and also after a failed read, so the
  // old model disappears from the viewport.
  ui.notify(Notice::GridList);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
}

void LoadModelFile(Session& s, Ui& ui, const std::string& path, bool binary) {
  LoadModelWith(s, ui, [&] {
    if (binary)
      readBinaryStl(s, ui, path);
    else
      readAsciiStl(s, ui, path);
  });
  if (binary) {
    // The Transparency slider takes the file's opacity; its change handler sets
    // the opacity back from the slider's whole percent.
    s.modelValues.opacity = view::opacityOfTransparency(view::transparencyOfOpacity(s.modelValues.opacity));
    // Sent after the opacity has been rounded, so the slider and the stored value agree.
    ui.notify(Notice::DisplayControls);
  }
  ui.setBusy(false);
}

void CmdSaveModel(Session& s, Ui& ui, bool binary) {
  // Tested before the file dialog, so nobody picks a name for a model that does not exist.
  if (s.model.facetCount() <= 0) {
    WriteLog(s, ui, "No model loaded!");
    return;
  }
  std::string path = ui.askSaveFile(binary ? "Save Model - Binary STL" : "Save Model - ASCII STL", kFilter,
                                    s.folders.stl.string());
  // A cancelled dialog leaves before the busy pointer is set, so there is nothing to undo.
  if (path.empty()) return;
  ui.setBusy(true);
  if (binary)
    writeBinaryStl(s, ui, path);
  else
    writeAsciiStl(s, ui, path);
  ui.setBusy(false);
}

// Two tests in order: first whether the file is STL at all, then which kind. The binary or ASCII
// test is reached only for STL; other formats go to LoadOtherModelFile.
void LoadModelFileDetected(Session& s, Ui& ui, const std::string& path) {
  if (ModelFormatOfFile(path) != ModelFormat::Stl) {
    LoadOtherModelFile(s, ui, path);
    return;
  }
  LoadModelFile(s, ui, path, detectStlFileFormat(path) == StlFormat::Binary);
}

void CmdLoadModelAnyFormat(Session& s, Ui& ui) {
  const std::string path = ui.askOpenFile("Load Model", AllModelFilesFilter(), s.folders.stl.string());
  if (!path.empty()) LoadModelFileDetected(s, ui, path);
}

}  // namespace zpr
