// The coloured cut plane through the fine level, the coarse level or both.
#include <algorithm>
#include <cmath>

#include "scene/levels.h"
#include "scene/scene.h"

namespace zpr::scene {
namespace {

constexpr int kLevelLow = grid::kFirstInterior, kLevelHigh = grid::kLastInterior;
// Coarse cells covered by the fine level, on each in-plane axis.
constexpr int kBlockLow = grid::kCoarseBlockBase + 1, kBlockHigh = grid::kCoarseBlockBase + grid::kBlockCells;

// A point of the plane: `plane` on the cut axis, (a, b) on the two others in
// ascending axis order (X cut: y, z; Y cut: x, z; Z cut: x, y).
Vector3f onPlane(CutAxis axis, float plane, float a, float b) {
  switch (axis) {
    case CutAxis::X: return {plane, a, b};
    case CutAxis::Y: return {a, plane, b};
    case CutAxis::Z: break;
  }
  return {a, b, plane};
}

// The array cell of in-plane indices (u, v) at cut index `cut`, in the same order.
Cell cellOnPlane(CutAxis axis, int cut, int u, int v) {
  switch (axis) {
    case CutAxis::X: return {cut, u, v};
    case CutAxis::Y: return {u, cut, v};
    case CutAxis::Z: break;
  }
  return {u, v, cut};
}

struct Level {
  const float* properties;
  int cut;           // index of the cut layer in this level's array
  int scale;         // gu per cell
  int firstV;        // lowest in-plane v index drawn
  bool hole;         // leave out the block the fine level covers
};

// The fine cut index: cutPosition to the nearest integer (an absurd position
// gives an index off the array, so nothing is drawn).
int fineCutIndex(float cutPosition) {
  if (!(std::fabs(cutPosition) < 1e6f)) return -1;
  return static_cast<int>(std::nearbyint(cutPosition));
}

void appendLevel(const Session& s, float plane, const Level& level, std::vector<Quad>& quads) {
  const DisplaySettings& d = s.display;
  if (level.cut < 0 || level.cut >= grid::kCells) return;  // every quad would lie off the array
  const CutAxis axis = d.cutAxis;
  const int p = d.shownProperty;
  const float alpha = s.modelValues.opacity;
  const Vector3f normal = onPlane(axis, 1, 0, 0);  // the unit vector along the cut axis
  // Corner coordinates of cell u: a = scale u - offset, a' = a - scale.
  const int offset = level.scale * grid::kCentreIndex;
  for (int u = kLevelLow; u <= kLevelHigh; ++u) {
    const float a = float(level.scale * u - offset), a1 = a - float(level.scale);
    for (int v = std::max(level.firstV, 0); v <= kLevelHigh; ++v) {
      if (level.hole && u >= kBlockLow && u <= kBlockHigh && v >= kBlockLow && v <= kBlockHigh) continue;
      const auto color = levelColor(s.colors, levelAt(level.properties, cellOnPlane(axis, level.cut, u, v), p), 0);
      if (!color) continue;
      const float b = float(level.scale * v - offset), b1 = b - float(level.scale);
      quads.push_back({{onPlane(axis, plane, a, b), onPlane(axis, plane, a1, b), onPlane(axis, plane, a1, b1),
                        onPlane(axis, plane, a, b1)},
                       normal,
                       withAlpha(*color, alpha)});
    }
  }
}

}  // namespace

int coarseCutIndex(int fineIndex) { return static_cast<int>(std::nearbyint(0.2 * fineIndex + 100)); }

std::optional<CutPlaneList> BuildCutPlane(Session& s) {
  if (s.uiState != UiState::Results) return std::nullopt;
  DisplaySettings& d = s.display;
  d.cutPlaneShown = d.showFine || d.showCoarse;
  if (!d.cutPlaneShown) return std::nullopt;

  CutPlaneList list;
  if (!validProperty(d.shownProperty)) return list;
  const int c = fineCutIndex(d.cutPosition);
  const float plane = float(c - grid::kCentreIndex);  // both levels cut at the fine position
  const float* fine = s.arrays.fineProperties.get();
  const float* coarse = s.arrays.coarseProperties.get();
  if (d.showFine && fine) {
    list.quads.reserve(std::size_t(grid::kInteriorCells) * grid::kInteriorCells);
    appendLevel(s, plane, {fine, c, 1, kLevelLow, false}, list.quads);
  }
  list.fineQuads = list.quads.size();
  if (d.showCoarse && coarse) {
    // The X and Y cuts stand upright: below a grounded model's floor nothing is drawn.
    const int firstV = d.cutAxis == CutAxis::Z ? kLevelLow : s.modelValues.groundLayer + 1;
    list.quads.reserve(list.quads.size() + std::size_t(grid::kInteriorCells) * grid::kInteriorCells);
    appendLevel(s, plane, {coarse, coarseCutIndex(c), grid::kRatio, firstV, true}, list.quads);
  }
  return list;
}

}  // namespace zpr::scene
