// Model files beyond STL as the window reads them: the Load Model items for
// mesh and CAD formats, their log lines and messages, and the CAD tessellation
// setting. The reading itself is the engine's ReadModelFile.
#include <new>

#include "app/app.h"
#include "core/format.h"
#include "model/model_file.h"

namespace zpr {
namespace {

// The filters only narrow what the file dialog offers. The reader picks the format from the path
// itself, so the menu item used does not bind it.
const std::string kMeshFilter = ModelFileFilter(
    "Mesh Files",
    {ModelFormat::Obj, ModelFormat::Ply, ModelFormat::Off, ModelFormat::ThreeMf, ModelFormat::Gltf});
const std::string kCadFilter = ModelFileFilter("CAD Files", {ModelFormat::Step, ModelFormat::Iges});

// An empty path returns before anything is cleared, so the present model stays as it was.
void askAndLoad(Session& s, Ui& ui, const char* title, const std::string& filter) {
  const std::string path = ui.askOpenFile(title, filter, s.folders.stl.string());
  if (!path.empty()) LoadOtherModelFile(s, ui, path);
}

}  // namespace

// The epilogue runs inside the try, so an error of the caught types thrown there ends like a
// failed read: message, cleared model, false. Success returns early and skips that tail.
bool readOtherModelFile(Session& s, Ui& ui, const std::string& path) {
  const ModelFormat format = ModelFormatOfFile(path);
  WriteLog(s, ui, std::string("Reading ") + InfoOf(format).name + " format : " + kCR + path);
  // Built before the read so that each handler can extend the same opening text with its own
  // reason.
  std::string message = ModelInvalidText(format);
  int number = 0;
  try {
    ReadModelFile(s, path);
    // Logged only once the read has succeeded, and only for formats whose surfaces are turned into
    // facets.
    if (IsCadFormat(format))
      WriteLog(s, ui, "Surfaces tessellated to " + fmt::fixed(s.modelImport.cadDeflection, 2) +
                          " gu of the model's size; coordinates in millimetres.");
    FinishModelLoad(s, ui);
    return true;
  } catch (const ModelFileError& e) {
    number = e.number;
    message += kCR + ModelProblemText(e.format, e.problem);
    if (e.problem == ModelProblem::SetupFile) message += kCR + std::string("Please load it with File > Load Setup.");
  } catch (const StlError& e) {
    number = e.number;
    if (e.coincident) message += std::string(1, kCR) + "All its vertices coincide.";
  } catch (const FileError& e) {
    number = e.number;
    // The parentheses matter: kCR is a single character, and adding it straight to the literal
    // would offset a pointer instead of joining text.
    message += kCR + ("Unable to read the file: " + fileErrorReason(e.number) + ".");
  }
  // Drops whatever the failed attempt left in the model before the error box opens.
  clearModel(s, ui);
  ShowNumberedError(s, ui, message, number);
  return false;
}

void LoadOtherModelFile(Session& s, Ui& ui, const std::string& path) {
  // The result can be ignored here, because a failure has already been reported and the model
  // cleared.
  LoadModelWith(s, ui, [&] { readOtherModelFile(s, ui, path); });
  ui.setBusy(false);
}

void CmdLoadMeshModel(Session& s, Ui& ui) {
  askAndLoad(s, ui, "Load Model - OBJ, PLY, OFF, 3MF, glTF", kMeshFilter);
}

void CmdLoadCadModel(Session& s, Ui& ui) { askAndLoad(s, ui, "Load Model - STEP, IGES", kCadFilter); }

void CmdCadTessellation(Session& s, Ui& ui) {
  const SettingRule& rule = RuleOf(Setting::CadDeflection);
  const std::string label = "Largest distance of a facet from a STEP or IGES surface, in grid units" + std::string(1, kCR) +
                            "(the model spans 240, a fine cell is 1; " + fmt::fixed(rule.lower, rule.decimals) +
                            " to " + fmt::fixed(rule.upper, rule.decimals) + "):";
  const std::optional<std::string> typed =
      ui.askText("CAD Tessellation", label, settingsBoxText(s, Setting::CadDeflection));
  // Only a cancelled box stops here; an emptied one still goes to validation. A model already
  // loaded is not read again.
  if (!typed) return;
  WriteLog(s, ui, "CAD tessellation (gu) : " + ValidateSettingsBox(s, ui, Setting::CadDeflection, *typed));
}

}  // namespace zpr
