// The model check after every load, Edit > Repair Model, and the mesh's solid
// volume against the volume the facets enclose, with their log lines, notices
// and warnings.
#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include "app/app.h"
#include "core/format.h"
#include "core/tunnel.h"
#include "mesh/mesh.h"
#include "model/model_check.h"

namespace zpr {
namespace {

// Below this many facets the check with its self-intersections takes under a
// tenth of a second (0.04 s for the flange's 6,468, 0.13 s for the 26,966 of
// OpenCASCADE's TR12J_OCC.stl), so it runs in place.
constexpr std::size_t kFacetsCheckedInPlace = 10000;

// Runs `job` on a worker while the window goes on processing its events (the
// job works on its own copies), or in place when it is small.
template <class Job>
auto offTheWindowsThread(Ui& ui, bool small, Job job) {
  if (small) return job();
  std::future<decltype(job())> result = std::async(std::launch::async, std::move(job));
  while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) ui.processEvents();
  return result.get();
}

ModelCheck checkOf(Ui& ui, const FacetModel& model) {
  const std::size_t n = model.facets.size();
  return offTheWindowsThread(ui, n < kFacetsCheckedInPlace, [facets = model.facets] {
    FacetModel copy;
    copy.facets = facets;
    return CheckLoadedModel(copy);
  });
}

void takeFaultyEdges(Session& s, ModelCheck& c) {
  s.faultyEdges.open = std::move(c.openSegments);
  s.faultyEdges.multiple = std::move(c.nonManifoldSegments);
}

}  // namespace

void CheckModelInLog(Session& s, Ui& ui) {
  if (s.model.facetCount() <= 0) return;
  ModelCheck c = checkOf(ui, s.model);
  for (const std::string& line : ModelCheckLines(c, gridUnitMetres(s.modelValues))) WriteLog(s, ui, line);
  takeFaultyEdges(s, c);
  ui.notify(Notice::ModelList);
  ui.notify(Notice::Redraw);
}

void RefreshFaultyEdges(Session& s, Ui& ui) {
  if (s.faultyEdges.empty()) return;  // nothing marked: nothing to move with the model
  ModelCheck c = offTheWindowsThread(ui, s.model.facets.size() < kFacetsCheckedInPlace,
                                     [facets = s.model.facets] {
                                       FacetModel copy;
                                       copy.facets = facets;
                                       return CheckModel(copy);
                                     });
  takeFaultyEdges(s, c);
}

void CmdRepairModel(Session& s, Ui& ui) {
  if (s.model.facetCount() <= 0) {
    WriteLog(s, ui, "No model loaded!");
    return;
  }
  ui.setBusy(true);
  const std::size_t n = s.model.facets.size();
  std::pair<FacetModel, RepairReport> repaired =
      offTheWindowsThread(ui, n < kFacetsCheckedInPlace, [facets = s.model.facets] {
        FacetModel m;
        m.facets = facets;
        RepairReport r = RepairModel(m);
        return std::pair{std::move(m), r};
      });
  for (const std::string& line : RepairLines(repaired.second)) WriteLog(s, ui, line);
  if (repaired.second.refused) {
    ui.setBusy(false);
    return;
  }
  const int red = s.model.red, green = s.model.green, blue = s.model.blue;
  s.model = std::move(repaired.first);
  s.model.red = red, s.model.green = green, s.model.blue = blue;
  s.modelBackup = FacetModel{};
  // As loaded, the model is centred and sized again, so that a fill past its
  // old bounding sphere stays in the tunnel; so is a refined one whose fill
  // reaches out of the tunnel (the lid of a cup loaded open), which the mesh
  // would leave out. A refined model stays refined: the facets that fill a
  // hole are split as Refine Surface splits; a meshed one must be meshed again.
  const bool outOfTheTunnel = std::any_of(s.model.facets.begin(), s.model.facets.end(), [](const Facet& f) {
    const Vector3f c = facetCentroid(f);
    return fineCellOf(c.x) < 0 || fineCellOf(c.y) < 0 || fineCellOf(c.z) < 0;
  });
  if (s.uiState == UiState::ModelLoaded || outOfTheTunnel) {
    RecentreModel(s);
    WriteLog(s, ui, "Model of " + fmt::integer(s.model.facetCount()) + " facets with dimensions (m) : " +
                        fmt::fixed(s.modelValues.modelLength, 3) + " x " + fmt::fixed(s.modelValues.modelWidth, 3) +
                        " x " + fmt::fixed(s.modelValues.modelHeight, 3));
    ui.notify(Notice::GridList);
  }
  if (s.uiState >= UiState::Refined) {
    refineSurface(s, ui, 1);
    SetUiState(s, ui, UiState::Refined);
  }
  CheckModelInLog(s, ui);
  ui.setBusy(false);
}

void ReportMeshVolume(Session& s, Ui& ui, const MeshReport& report) {
  if (report.solidCells == 0) return;  // the open-surface warning has said it
  const std::string warning = MeshVolumeWarning(report, EnclosedVolume(s.model), gridUnitMetres(s.modelValues));
  if (!warning.empty()) WriteLog(s, ui, "Warning: " + warning);
}

}  // namespace zpr
