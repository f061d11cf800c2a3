// The model list (wire frame, facets with outlines, solid surface; facet or
// wall-cell normals).
#include <random>

#include "scene/levels.h"
#include "scene/scene.h"

namespace zpr::scene {
namespace {

constexpr float kNormalLength = 2;  // gu
constexpr Color4 kNormalColor{0, 0, 1, 1};

bool flowShown(UiState state) { return state == UiState::Running || state == UiState::Results; }

// Uniform in [0, 1): the top 24 bits of the generator, exact in single precision.
float unitRandom(std::mt19937& random) { return static_cast<float>(random() >> 8) * (1.0f / 16777216.0f); }

Vector3f offsetAlong(Vector3f from, Vector3f direction, float length) {
  return {from.x + length * direction.x, from.y + length * direction.y, from.z + length * direction.z};
}

// One normal line from every wall cell of the mesh (flag exactly 1.0).
void appendWallNormals(const float* geometry, std::vector<Line>& lines) {
  for (int x = 0; x < grid::kCells; ++x)
    for (int y = 0; y < grid::kCells; ++y) {
      const float* cell = geometry + grid::geometryIndex(x, y, 0);
      for (int z = 0; z < grid::kCells; ++z, cell += grid::kGeometryComponents) {
        if (cell[grid::kFlag] != grid::kWallFlag) continue;
        const Vector3f from{float(x - grid::kCentreIndex), float(y - grid::kCentreIndex),
                            float(z - grid::kCentreIndex)};
        const Vector3f normal{cell[grid::kNormalX], cell[grid::kNormalY], cell[grid::kNormalZ]};
        lines.push_back({from, offsetAlong(from, normal, kNormalLength), kNormalColor});
      }
    }
}

}  // namespace

std::optional<ModelList> BuildModelList(const Session& s, std::uint32_t randomSeed) {
  const FacetModel& m = s.model;
  if (m.facets.empty()) return std::nullopt;
  const DisplaySettings& d = s.display;
  const bool flow = flowShown(s.uiState);
  const float alpha = flow ? 1.0f : s.modelValues.opacity;
  const Color4 modelColor{m.red / 255.0f, m.green / 255.0f, m.blue / 255.0f, alpha};
  std::mt19937 random(randomSeed);

  ModelList list;
  const std::size_t n = m.facets.size();
  const bool wire = d.modelMode == ModelMode::WireFrame;
  if (wire)
    list.loops.reserve(n);
  else
    list.triangles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Facet& f = m.facets[i];
    Color4 color = modelColor;
    if (d.colorFacets) {
      if (flow && i < m.facetColors.size()) {
        color = withAlpha(m.facetColors[i], alpha);
      } else if (!flow) {
        const float red = unitRandom(random), green = unitRandom(random), blue = unitRandom(random);
        color = {red, green, blue, alpha};
      }
    }
    if (wire)
      list.loops.push_back({f.normal, f.v1, f.v2, f.v3, color});
    else
      list.triangles.push_back({f.normal, f.v1, f.v2, f.v3, color});
  }

  // The outlines of the facet surface. They fade with the model, so that a fully
  // transparent model is invisible in every mode.
  if (d.modelMode == ModelMode::FacetSurface) {
    list.loops.reserve(n);
    for (const Facet& f : m.facets) list.loops.push_back({f.normal, f.v1, f.v2, f.v3, {0, 0, 0, alpha}});
  }

  if (d.showNormals) {
    const bool meshed = s.uiState >= UiState::Meshed;
    if (meshed) {
      if (const float* geometry = s.arrays.cellGeometry.get()) appendWallNormals(geometry, list.normals);
    } else {
      list.normals.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const Vector3f from = i < m.centroids.size() ? m.centroids[i] : Vector3f{};
        list.normals.push_back({from, offsetAlong(from, m.facets[i].normal, kNormalLength), kNormalColor});
      }
    }
  }
  return list;
}

std::optional<ModelList> BuildModelList(const Session& s) { return BuildModelList(s, std::random_device{}()); }

}  // namespace zpr::scene
