// STL files: the two readers with their load epilogue, the two writers, and the
// Load Model and Save Model commands.
#include <algorithm>
#include <new>

#include "app/app.h"
#include "app/control_rules.h"
#include "app/dialogs.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "model/file_io.h"
#include "model/model.h"
#include "model/stl_parse.h"
#include "run/run.h"

namespace zpr {
namespace {

constexpr const char* kFilter = "STL Files (*.stl)|*.stl";
constexpr const char* kAsciiInvalid = "Ascii STL file invalid. Unable to read!";
constexpr const char* kBinaryInvalid = "Binary STL file invalid. Unable to read!";
constexpr const char* kCoincident = "All vertices of the STL model coincide. Unable to read!";
constexpr const char* kAsciiUnsaved = "Unable to save Ascii STL file.";
constexpr const char* kBinaryUnsaved = "Unable to save binary STL file.";

std::string F(float x) { return fmt::fixed(x, 3); }

// After the file is read: size, log and state. The model is normalised and checked.
void finishLoad(Session& s, Ui& ui) {
  ModelValues& mv = s.modelValues;
  ui.setBusy(false);  // the Dimensions & Units dialog shows the normal pointer
  DimensionsDialogState dialog = dimensionsOpen(s);
  ui.runDimensionsDialog(dialog);
  dimensionsClose(s, dialog);

  double areaSum = 0;
  for (float a : s.model.areas) areaSum += a;
  const double metresPerUnit = gridUnitMetres(mv);
  WriteLog(s, ui, "Model of " + fmt::integer(s.model.facetCount()) + " facets with dimensions (m) :");
  WriteLog(s, ui, "Length - X : " + F(mv.modelLength));
  WriteLog(s, ui, " Width - Y : " + F(mv.modelWidth));
  WriteLog(s, ui, "Height - Z : " + F(mv.modelHeight));
  WriteLog(s, ui, "Surface Area (m²) : " + fmt::fixed(areaSum * metresPerUnit * metresPerUnit, 3));
  resetViewAndGrid(s);
  AdviseStopTime(s, ui);
  WriteLog(s, ui, "Grid spacing (m) : " + F(mv.gridSpacing));
  WriteLog(s, ui, "Grid unit = gu (mm) : " + F(mv.gridSpacing * 40));
  SetUiState(s, ui, UiState::ModelLoaded);
}

// Runs `parse` (which returns the content of the file) and, when it and the
// normalisation succeed, the rest of the load. Any failure leaves no model and
// the model-level values as they were before the read.
template <class Parse>
bool loadStl(Session& s, Ui& ui, const char* invalidMessage, Parse parse) {
  const ModelValues valuesBefore = s.modelValues;
  const Camera cameraBefore = s.camera;
  int number = 0;
  const char* message = invalidMessage;
  try {
    StlContent content = parse();
    s.model = std::move(content.model);
    s.modelValues.boundsMin = content.boundsMin;
    s.modelValues.boundsMax = content.boundsMax;
    if (content.headerRecognised) s.modelValues.opacity = content.opacity;
    normalizeLoadedModel(s);
    checkNormalisedModel(s.model, s.modelValues.modelDiameter);
    finishLoad(s, ui);
    return true;
  } catch (const StlError& e) {
    number = e.number;
    if (e.coincident) message = kCoincident;
  } catch (const FileError& e) {
    number = e.number;
  } catch (const std::bad_alloc&) {
    number = stl_error::kOutOfMemory;
  }
  s.modelValues = valuesBefore;
  s.camera = cameraBefore;
  clearModel(s, ui);
  ShowNumberedError(s, ui, message, number);
  return false;
}

// Writes what `produce` puts into a temporary file, which then replaces the target.
template <class Produce>
bool saveStl(Session& s, Ui& ui, const std::string& path, const char* failMessage, Produce produce) {
  try {
    AtomicFile file(path);
    produce(file);
    file.commit();
    return true;
  } catch (const FileError& e) {
    ShowNumberedError(s, ui, failMessage, e.number);
  } catch (const std::bad_alloc&) {
    ShowNumberedError(s, ui, failMessage, stl_error::kOutOfMemory);
  }
  return false;
}

// The writers scale by the grid unit in single precision (exactly D / 240.0f).
float metresPerGridUnit(const Session& s) { return static_cast<float>(gridUnitMetres(s.modelValues)); }

}  // namespace

bool readAsciiStl(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Reading Ascii format : ") + kCR + path);
  return loadStl(s, ui, kAsciiInvalid, [&] {
    InputFile file(path);
    LineReader lines([&file](char* out, std::size_t n) { return file.read(out, n); });
    return parseAsciiStl(lines);
  });
}

bool readBinaryStl(Session& s, Ui& ui, const std::string& path) {
  WriteLog(s, ui, std::string("Reading binary format : ") + kCR + path);
  return loadStl(s, ui, kBinaryInvalid, [&] {
    InputFile file(path);
    std::string first(static_cast<std::size_t>(std::min(file.size(), 84LL)), '\0');
    file.readExactly(first.data(), first.size());
    // A wrong length is refused before any record is read.
    return parseBinaryStl(first, file.size(), [&file](char* out, std::size_t n) { file.readExactly(out, n); });
  });
}

bool writeAsciiStl(Session& s, Ui& ui, const std::string& path) {
  float k = metresPerGridUnit(s);
  WriteLog(s, ui, std::string("Writing Ascii format : ") + kCR + path);
  return saveStl(s, ui, path, kAsciiUnsaved, [&](AtomicFile& file) {
    std::string text = "solid ascii\r\n";
    for (const Facet& f : s.model.facets) {
      appendAsciiFacet(text, f, k);
      if (text.size() >= (1u << 20)) {
        file.write(text);
        text.clear();
      }
    }
    text += "endsolid ascii\r\n";
    file.write(text);
  });
}

bool writeBinaryStl(Session& s, Ui& ui, const std::string& path) {
  std::string bytes = encodeBinaryStl(s.model, metresPerGridUnit(s), s.modelValues.opacity);
  WriteLog(s, ui, std::string("Writing binary format : ") + kCR + path);
  return saveStl(s, ui, path, kBinaryUnsaved, [&](AtomicFile& file) { file.write(bytes); });
}

void CmdLoadModel(Session& s, Ui& ui, bool binary) {
  std::string path = ui.askOpenFile(binary ? "Load Model - Binary STL" : "Load Model - ASCII STL", kFilter,
                                    s.folders.stl.string());
  if (!path.empty()) LoadModelFile(s, ui, path, binary);
}

void LoadModelFile(Session& s, Ui& ui, const std::string& path, bool binary) {
  ui.setBusy(true);
  clearModel(s, ui);
  ResetDisplayControls(s, ui, DisplayPurpose::NewModel);
  if (binary)
    readBinaryStl(s, ui, path);
  else
    readAsciiStl(s, ui, path);
  ui.notify(Notice::GridList);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
  if (binary) {
    // The Transparency slider takes the file's opacity; its change handler sets
    // the opacity back from the slider's whole percent.
    s.modelValues.opacity = view::opacityOfTransparency(view::transparencyOfOpacity(s.modelValues.opacity));
    ui.notify(Notice::DisplayControls);
  }
  ui.setBusy(false);
}

void CmdSaveModel(Session& s, Ui& ui, bool binary) {
  if (s.model.facetCount() <= 0) {
    WriteLog(s, ui, "No model loaded!");
    return;
  }
  std::string path = ui.askSaveFile(binary ? "Save Model - Binary STL" : "Save Model - ASCII STL", kFilter,
                                    s.folders.stl.string());
  if (path.empty()) return;
  ui.setBusy(true);
  if (binary)
    writeBinaryStl(s, ui, path);
  else
    writeAsciiStl(s, ui, path);
  ui.setBusy(false);
}

void LoadModelFileDetected(Session& s, Ui& ui, const std::string& path) {
  LoadModelFile(s, ui, path, detectStlFileFormat(path) == StlFormat::Binary);
}

void CmdLoadModelAnyFormat(Session& s, Ui& ui) {
  const std::string path = ui.askOpenFile("Load Model - STL", "STL Files (*.stl)|*.stl", s.folders.stl.string());
  if (!path.empty()) LoadModelFileDetected(s, ui, path);
}

}  // namespace zpr
