// Setup and test files: reading and writing with their log lines, messages and
// states, and the four File menu commands.
//
// Readers trust nothing: the setup part is read into a record and checked
// against the layout, and only a file that passed every check is committed to
// the Session. Writers write a temporary file beside the target and rename it
// over the target at the end.
#include "app/files.h"

#include <new>

#include "app/app.h"
#include "app/export_commands.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "files/history_csv.h"
#include "files/loaded_file.h"
#include "mesh/mesh.h"
#include "model/model.h"
#include "model/model_file.h"
#include "run/run.h"

namespace zpr {

namespace {

struct FileKind {
  const char* word;  // "Setup" or "Test"
  bool test;
};
constexpr FileKind kSetupKind{"Setup", false};
constexpr FileKind kTestKind{"Test", true};

void showReadError(Session& s, Ui& ui, const FileKind& kind, int number) {
  ShowNumberedError(s, ui, std::string(kind.word) + " file invalid. Unable to read!", number);
}

// Steps 1 to 10 of reading (a batch item reads through the engine's ReadBatchSetup).
bool readFile(Session& s, Ui& ui, const std::string& path, const FileKind& kind) {
  WriteLog(s, ui, std::string("Reading ") + kind.word + " file : " + kCR + path);
  if (IsStepFile(path)) {
    ShowStepModelMessage(s, ui, kind.word);
    return false;
  }
  const LayoutRead read = ReadLayoutFile(s, path, kind.test);
  if (read.verdict != HeaderVerdict::Accepted) {
    ShowHeaderMessage(ui, read.verdict, kind.word);
    return false;
  }
  if (read.errorNumber != 0) {
    showReadError(s, ui, kind, read.errorNumber);
    return false;
  }
  for (const std::string& line : read.lines) WriteLog(s, ui, line);
  SetUiState(s, ui, kind.test ? UiState::Results : UiState::Meshed);
  return true;
}

// Runs a writer and turns its failure into an error number (0 on success).
int tryWrite(Session& s, const std::string& path, const FileKind& kind) {
  try {
    writeLayoutFile(s, path, kind.test);
    return 0;
  } catch (const FileError& e) {
    return e.number;
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
}

const char* const kSetupFilter = "Setup Files (*.stp)|*.stp";
const char* const kTestFilter = "Test Files (*.tst)|*.tst";

// Load Setup and Load Test share everything but the reader and the flow restore.
void loadCommand(Session& s, Ui& ui, const FileKind& kind) {
  const std::string path = kind.test ? ui.askOpenFile("Load Test", kTestFilter, s.folders.tst.string())
                                     : ui.askOpenFile("Load Setup", kSetupFilter, s.folders.stp.string());
  if (path.empty()) return;
  ui.setBusy(true);
  clearModel(s, ui);
  ResetDisplayControls(s, ui, kind.test ? DisplayPurpose::LoadedTest : DisplayPurpose::LoadedSetup);
  if (!(kind.test ? ReadTestFile(s, ui, path) : ReadSetupFile(s, ui, path))) {
    ui.setBusy(false);
    return;
  }
  // A checkpoint brings its own history; a test file has it beside.
  if (kind.test && !s.run.resumeSchedule) ReadHistoryBeside(s, path);
  ShowTunnelSettings(s, ui);
  CheckModelInLog(s, ui);
  createMesh(s, ui);
  if (kind.test) {
    try {
      InitFlow(s);
      RefreshResults(s, ui);
    } catch (const RunError& e) {
      // A stored flow that is not a number: reported like a failed run, which ends in the reset.
      ui.setBusy(false);
      ShowFailure(ui, failureOf(e));
      ResetSession(s, ui);
      return;
    }
  }
  ShowLoadedGround(s, ui);
  if (kind.test) {
    WriteLog(s, ui, "Dynamic Pressure (Pa) : " + fmt::fixed(DynamicPressure(s.settings), 0));
    WriteLog(s, ui, "Top & Front Area include any hidden surface.");
  }
  ui.notify(Notice::GridList);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  ui.setBusy(false);
}

}  // namespace

void ShowHeaderMessage(Ui& ui, HeaderVerdict verdict, const std::string& kind) {
  std::string text;
  switch (verdict) {
    case HeaderVerdict::WrongKind:
      text = "The selected file is not a " + kind + " file!     " + kCR + "Please try again. " + kCR;
      break;
    case HeaderVerdict::OldVersion:
      text = "The selected " + kind + " file was saved by a previous version" + kCR +
             "of Ventaris and does not have the required file format. " + kCR + kCR + "Please try loading another " +
             kind + " file. " + kCR;
      break;
    case HeaderVerdict::OtherEdition:
      text = "The selected " + kind + " file was saved by another edition   " + kCR +
             "of Ventaris and has a different tunnel resolution. " + kCR + kCR + "Please try loading another " +
             kind + " file. " + kCR;
      break;
    default: return;
  }
  ui.setBusy(false);
  ui.message(MsgIcon::Critical, MsgButtons::Ok, kTitleError, text);
}

bool WriteSetupFile(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Writing Setup file : ") + kCR + path);
  const int number = tryWrite(s, path, kSetupKind);
  if (number != 0) ShowWriteError(ui, s, "Setup", number);
  return number == 0;
}

WriteResult WriteTestFile(Session& s, Ui& ui, const std::string& path, WriteMode mode) {
  const bool interactive = mode == WriteMode::Interactive;
  if (interactive) WriteLog(s, ui, std::string("Writing Test file : ") + kCR + path);
  const WriteResult result{tryWrite(s, path, kTestKind)};
  if (!result.written() && interactive) ShowWriteError(ui, s, "Test", result.errorNumber);
  return result;
}

void ShowStepModelMessage(Session& s, Ui& ui, const std::string& kind) {
  // STEP models often end in .stp, as setup files do: said plainly, not as a damaged setup.
  const std::string first = "The selected file is a STEP model, not a " + kind + " file!";
  WriteLog(s, ui, first);
  ui.setBusy(false);
  ui.message(MsgIcon::Critical, MsgButtons::Ok, kTitleError,
             first + "     " + kCR + "Please load it with File > Load Model > CAD (STEP, IGES). " + kCR);
}

void ShowWriteError(Ui& ui, Session& s, const std::string& kind, int number) {
  ShowNumberedError(s, ui, "Unable to save " + kind + " file.", number);
}

bool ReadSetupFile(Session& s, Ui& ui, const std::string& path) { return readFile(s, ui, path, kSetupKind); }
bool ReadTestFile(Session& s, Ui& ui, const std::string& path) { return readFile(s, ui, path, kTestKind); }

void ShowLoadedGround(Session& s, Ui& ui) {
  ModelValues& mv = s.modelValues;
  if (!mv.groundPlaneShown) return;
  ui.notify(Notice::GroundList);
  mv.groundLayer = 100;
  mv.viewDistanceAddend = 100;
  resetViewAndGrid(s);
  WriteLog(s, ui, "Ground Plane (m) : z = -" + fmt::fixed(mv.gridSpacing * 5.0f, 3));
}

void CmdLoadSetup(Session& s, Ui& ui) { loadCommand(s, ui, kSetupKind); }
void CmdLoadTest(Session& s, Ui& ui) { loadCommand(s, ui, kTestKind); }

void CmdSaveSetup(Session& s, Ui& ui) {
  const std::string path = ui.askSaveFile("Save Setup", kSetupFilter, s.folders.stp.string());
  if (path.empty()) return;
  ui.setBusy(true);
  WriteSetupFile(s, ui, path);
  ui.setBusy(false);
}

void CmdSaveTest(Session& s, Ui& ui) {
  const std::string path = ui.askSaveFile("Save Test", kTestFilter, s.folders.tst.string());
  if (path.empty()) return;
  ui.setBusy(true);
  // The force history goes beside the test, so that loading it fills the plot again.
  if (WriteTestFile(s, ui, path, WriteMode::Interactive).written()) SaveHistoryBeside(s, ui, path);
  ui.setBusy(false);
}

}  // namespace zpr
