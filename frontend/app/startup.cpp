// Start-up of the main window: defaults, folders, the GPU query and the
// processor choice, the first log lines, and the closing query.
#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "core/format.h"
#include "core/settings.h"
#include "run/run.h"

namespace zpr {

namespace {

namespace fs = std::filesystem;

// Creates a missing data folder and says so in the log.
void ensureFolder(Session& s, Ui& ui, const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  if (fs::create_directories(folder, ec) && !ec)
    WriteLog(s, ui, "Folder created : " + folder.string());
  else
    WriteLog(s, ui, "Folder could not be created : " + folder.string());
}

}  // namespace

void ApplyGpuRule(Session& s, Ui& ui) {
  // Capability 7.5 and more than 2000 MiB: the GPU becomes the default processor.
  s.gpuMenuEnabled = s.gpu.computeCapability > 74 && s.gpu.memoryMiB > 2000;
  if (s.gpuMenuEnabled) s.settings.processor = Processor::Gpu;
  ui.notify(Notice::ProcessorMenu);
}

void InitSession(Session& s, Ui& ui) {
  s.gpu = QueryGpu();
  s.schemes = QuerySchemes(s.gpu.computeCapability != 0);

  Folders& f = s.folders;
  std::error_code ec;
  f.programFolder = fs::current_path(ec);
  f.dat = f.programFolder / "DAT";
  f.stp = f.programFolder / "STP";
  f.stl = f.programFolder / "STL";
  f.tst = f.programFolder / "TST";
  f.autoSave = f.tst / "AutoSave.tst";
  f.guide = f.programFolder / "Guide.pdf";
  // Without them the automatic save at the end of a test would fail and lose the test.
  for (const fs::path* folder : {&f.dat, &f.stp, &f.stl, &f.tst}) ensureFolder(s, ui, *folder);

  s.modelValues.groundedFlag = 0;
  s.settings.stability = static_cast<int>(kDefaultStability);
  s.settings.processor = Processor::MultiCore;
  ApplyGpuRule(s, ui);
}

void Startup(Session& s, Ui& ui) {
  ui.setBusy(true);

  s.settings = TunnelSettings{};  // the start-up defaults are the record's own
  s.display.particleDiameter = DefaultOf(Setting::ParticleDiameter);
  s.display.shownProperty = 0;
  s.run.gpuWarningShown = false;
  ui.notify(Notice::DisplayControls);
  ui.notify(Notice::Redraw);

  StartNewLog(s, ui);
  WriteLog(s, ui, "Viewport Mouse Control :");
  WriteLog(s, ui, std::string("Hold Left Button & Drag  =  Pan") + kCR + "Hold Center Button & Drag  =  Zoom");
  WriteLog(s, ui,
           std::string("Hold Right Button & Drag  =  X or Y Rotate") + kCR + "Hold Left + Right Button & Drag  =  Z Rotate");
  WriteLog(s, ui, "Double Click Any Button  =  Reset View & Toggle Zoom");

  InitSession(s, ui);
  BuildColorTable(s, ui);
  ResetSession(s, ui);

  const GpuCapability& g = s.gpu;
  if (g.computeCapability != 0)
    WriteLog(s, ui, "CUDA " + fmt::fixed(g.computeCapability * 0.1, 1) + ", " + fmt::integer(g.multiprocessors) +
                        " SM, " + fmt::integer(g.memoryMiB) + " MB GPU RAM.");
  else
    WriteLog(s, ui, "CUDA not supported on GPU.");
  for (const std::string& line : SchemeMissingLines(s.schemes, g.computeCapability != 0)) WriteLog(s, ui, line);

  ui.setBusy(false);
}

bool ClosingQuery(Session& s, Ui& ui) {
  std::error_code ec;
  if (!s.folders.programFolder.empty()) fs::current_path(s.folders.programFolder, ec);
  MsgAnswer a = ui.message(MsgIcon::Question, MsgButtons::YesNo, kTitle,
                           "Do you want to end your Ventaris session?     ", true);
  return a == MsgAnswer::Yes;
}

}  // namespace zpr
