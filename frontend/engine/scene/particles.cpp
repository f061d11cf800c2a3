// Stream particles: traced through the velocity field from 50 seeds on the cut,
// then drawn as one small sphere per traced point.
#include <cmath>
#include <cstddef>

#include "scene/levels.h"
#include "scene/scene.h"

namespace zpr::scene {
namespace {

constexpr int kSeeds = 50;
constexpr int kFineLimit = 1000;    // a fine run records at most kFineLimit + 1 points
constexpr int kCoarseLimit = 5000;  // a coarse trace records at most kCoarseLimit + 1 points
// Points of one coarse-traced particle in all, fine and coarse: a particle that the
// coarse flow keeps pushing back into the fine level would otherwise start a fresh
// fine run at every coarse step and fill the memory.
constexpr std::size_t kParticleBudget = std::size_t(kFineLimit + 1) * 10;
constexpr std::size_t kNoBudget = std::size_t(-1);
constexpr float kFineEdge = 125, kCoarseEdge = 625;  // gu

struct Flow {
  const float* fineState;
  const float* coarseState;
  const float* geometry;
  const float* fineProperties;
  const float* coarseProperties;
  const ColorTable& colors;
  int property;
};

bool within(float v, float low, float high) { return v >= low && v <= high; }
bool inFineLevel(Vector3f p) {
  return within(p.x, -kFineEdge, kFineEdge) && within(p.y, -kFineEdge, kFineEdge) &&
         within(p.z, -kFineEdge, kFineEdge);
}

// Appends the point with the colour of its cell's level (clip 0; black where the
// level is not a number).
void record(ParticlePath& path, Vector3f p, const float* properties, Cell cell, const Flow& f) {
  const auto color = levelColor(f.colors, levelAt(properties, cell, f.property), 0);
  path.points.push_back({p, color.value_or(Vector3f{})});
}

// Moves p one grid unit along the velocity of the state's cell; still air leaves it.
void step(Vector3f& p, const float* state, Cell cell) {
  const float* q = state + grid::stateIndex(cell.x, cell.y, cell.z);
  const float u = q[grid::kMomentumX] / q[grid::kDensity], v = q[grid::kMomentumY] / q[grid::kDensity],
              w = q[grid::kMomentumZ] / q[grid::kDensity];
  const float speed = std::sqrt(u * u + v * v + w * w);
  if (speed != 0) p = {p.x + u / speed, p.y + v / speed, p.z + w / speed};
}

enum class FineEnd { LeftLevel, Body, Count };

// Fine steps from p while p stays in the fine level, `count` <= kFineLimit and
// the path holds fewer than `last` points.
FineEnd traceFine(const Flow& f, Vector3f& p, int& count, ParticlePath& path, std::size_t last) {
  while (inFineLevel(p) && count <= kFineLimit && path.points.size() < last) {
    const auto cell = fineCell(p);  // always on the array inside the fine level
    if (f.geometry[grid::geometryIndex(cell->x, cell->y, cell->z, grid::kFlag)] == grid::kSolidFlag)
      return FineEnd::Body;
    ++count;
    record(path, p, f.fineProperties, *cell, f);
    step(p, f.fineState, *cell);
  }
  return inFineLevel(p) ? FineEnd::Count : FineEnd::LeftLevel;
}

void traceCoarse(const Flow& f, Vector3f p, float zMin, ParticlePath& path) {
  const std::size_t last = path.points.size() + kParticleBudget;
  for (int j = 0; within(p.x, -kCoarseEdge, kCoarseEdge) && within(p.y, -kCoarseEdge, kCoarseEdge) &&
                  within(p.z, zMin, kCoarseEdge) && j <= kCoarseLimit && path.points.size() < last;) {
    // A particle that reaches the body, or stands still in the fine level, ends
    // after one more coarse point.
    bool ends = false;
    if (inFineLevel(p)) {
      int k = 0;
      ends = traceFine(f, p, k, path, last) != FineEnd::LeftLevel;
      if (path.points.size() >= last) return;
    }
    const auto cell = coarseCell(p);
    if (!cell) return;
    record(path, p, f.coarseProperties, *cell, f);
    ++j;
    step(p, f.coarseState, *cell);
    if (ends) return;
  }
}

// Seed i (1..50) on the cut at c: the fine seeds 5 gu apart from the fine level's
// edge, the coarse ones 25 gu apart from the coarse level's edge.
Vector3f seed(CutAxis axis, float c, int i, float edge, float spacing) {
  const float plane = c - kFineEdge, along = edge - spacing * float(i);
  switch (axis) {
    case CutAxis::X: return {plane, along, 0};
    case CutAxis::Y: return {edge, plane, along};
    case CutAxis::Z: break;
  }
  return {edge, along, plane};
}

}  // namespace

std::optional<ParticleList> TraceParticles(const Session& s, ParticlePath& path) {
  if (s.uiState != UiState::Results) return std::nullopt;
  path.points.clear();
  const DisplaySettings& d = s.display;
  const FlowArrays& a = s.arrays;
  if (!d.showParticles || !validProperty(d.shownProperty)) return ParticleList{};
  const Flow f{a.fineState.get(),      a.coarseState.get(),      a.cellGeometry.get(),
               a.fineProperties.get(), a.coarseProperties.get(), s.colors,
               d.shownProperty};
  if (!f.fineState || !f.geometry || !f.fineProperties) return ParticleList{};
  const float c = d.cutPosition;
  if (!d.showCoarse) {
    for (int i = 1; i <= kSeeds; ++i) {
      Vector3f p = seed(d.cutAxis, c, i, kFineEdge, 5);
      int j = 0;
      traceFine(f, p, j, path, kNoBudget);
    }
  } else if (f.coarseState && f.coarseProperties) {
    const float zMin = float(grid::kRatio * s.modelValues.groundLayer) - kCoarseEdge;
    for (int i = 1; i <= kSeeds; ++i) traceCoarse(f, seed(d.cutAxis, c, i, kCoarseEdge, 25), zMin, path);
  }
  return ParticleList{};
}

std::optional<ParticleList> BuildParticleList(const Session& s, const ParticlePath& path) {
  if (s.uiState != UiState::Results || path.points.empty()) return std::nullopt;
  const float radius = static_cast<float>(s.display.particleDiameter / 2);
  const float alpha = s.modelValues.opacity;
  ParticleList list;
  list.spheres.reserve(path.points.size());
  for (const ParticlePoint& point : path.points)
    list.spheres.push_back({point.position, radius, withAlpha(point.color, alpha)});
  return list;
}

}  // namespace zpr::scene
