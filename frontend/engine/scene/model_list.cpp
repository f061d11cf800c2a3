// The model list (wire frame, facets with outlines, solid surface; facet or
// wall-cell normals).
#include <random>

#include "scene/levels.h"
#include "scene/scene.h"

namespace zpr::scene {
namespace {

constexpr float kNormalLength = 2;  // gu
constexpr Color4 kNormalColor{0, 0, 1, 1};

// Decides both the alpha and the source of the facet colours in FacetColors, so the two switch
// together.
bool flowShown(UiState state) { return state == UiState::Running || state == UiState::Results; }

// Uniform in [0, 1): the top 24 bits of the generator, exact in single precision.
float unitRandom(std::mt19937& random) { return static_cast<float>(random() >> 8) * (1.0f / 16777216.0f); }

Vector3f offsetAlong(Vector3f from, Vector3f direction, float length) {
  return {from.x + length * direction.x, from.y + length * direction.y, from.z + length * direction.z};
}

// One normal line from every wall cell of the mesh (flag exactly 1.0).
void appendWallNormals(const float* geometry, std::vector<Line>& lines) {
  // The pointer is set once per x, y column and then advances by one cell's components per z. This
  // relies on z being the fastest running cell index of the array.
  for (int x = 0; x < grid::kCells; ++x)
    for (int y = 0; y < grid::kCells; ++y) {
      const float* cell = geometry + grid::geometryIndex(x, y, 0);
      for (int z = 0; z < grid::kCells; ++z, cell += grid::kGeometryComponents) {
        if (cell[grid::kFlag] != grid::kWallFlag) continue;
        const Vector3f from{float(x - grid::kCentreIndex), float(y - grid::kCentreIndex),
                            float(z - grid::kCentreIndex)};
        // Used as stored, without normalising: the line is kNormalLength long only where the
        // stored normal has length 1.
        const Vector3f normal{cell[grid::kNormalX], cell[grid::kNormalY], cell[grid::kNormalZ]};
        lines.push_back({from, offsetAlong(from, normal, kNormalLength), kNormalColor});
      }
    }
}

// The colour each facet is drawn in: the model colour, its flow colour (states
// Running and Results) or, before them, three pseudo-random components drawn in
// facet order from the seed.
class FacetColors {
 public:
  // Draws the whole random table up front, one entry per facet of the model, so that a colour
  // depends only on the seed and the facet's index, not on which facets are asked for or in what
  // order.
  FacetColors(const Session& s, std::uint32_t randomSeed)
      : model_(s.model), flow_(flowShown(s.uiState)), colorFacets_(s.display.colorFacets) {
    const FacetModel& m = s.model;
    alpha_ = flow_ ? 1.0f : s.modelValues.opacity;
    // Maps 0..255 to 0..1: 51 gives 0.2, 255 gives 1.
    modelColor_ = {m.red / 255.0f, m.green / 255.0f, m.blue / 255.0f, alpha_};
    if (colorFacets_ && !flow_) {
      std::mt19937 random(randomSeed);
      random_.resize(m.facets.size());
      for (Color4& c : random_) {
        // Separate declarators are initialised left to right, which fixes the order of the draws;
        // the same seed therefore repeats the same colours.
        const float red = unitRandom(random), green = unitRandom(random), blue = unitRandom(random);
        c = {red, green, blue, alpha_};
      }
    }
  }
  float alpha() const { return alpha_; }
  // The index must be below the model's facet count: the random table is read without a check.
  Color4 operator()(std::size_t i) const {
    if (!colorFacets_) return modelColor_;
    if (!flow_) return random_[i];
    // A facet without a flow colour, as when the table is empty or shorter than the model, falls
    // back to the model colour.
    return i < model_.facetColors.size() ? withAlpha(model_.facetColors[i], alpha_) : modelColor_;
  }

 private:
  // A reference, not a copy: the session's model must outlive this object and keep its facets
  // unchanged meanwhile.
  const FacetModel& model_;
  bool flow_, colorFacets_;
  float alpha_ = 1;
  Color4 modelColor_;
  std::vector<Color4> random_;
};

}  // namespace

std::optional<ModelList> BuildModelList(const Session& s, std::uint32_t randomSeed) {
  const FacetModel& m = s.model;
  if (m.facets.empty()) return std::nullopt;
  const DisplaySettings& d = s.display;
  const FacetColors colorOf(s, randomSeed);
  const float alpha = colorOf.alpha();

  ModelList list;
  const std::size_t n = m.facets.size();
  const bool wire = d.modelMode == ModelMode::WireFrame;
  if (wire)
    list.loops.reserve(n);
  else
    list.triangles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Facet& f = m.facets[i];
    if (wire)
      list.loops.push_back({f.normal, f.v1, f.v2, f.v3, colorOf(i)});
    else
      list.triangles.push_back({f.normal, f.v1, f.v2, f.v3, colorOf(i)});
  }

  // The outlines of the facet surface. They fade with the model, so that a fully
  // transparent model is invisible in every mode.
  if (d.modelMode == ModelMode::FacetSurface) {
    list.loops.reserve(n);
    for (const Facet& f : m.facets) list.loops.push_back({f.normal, f.v1, f.v2, f.v3, {0, 0, 0, alpha}});
  }

  if (d.showNormals) {
    // Relies on the order of the UiState enumerators: Meshed and those after it count as meshed.
    const bool meshed = s.uiState >= UiState::Meshed;
    if (meshed) {
      // Without a geometry array a meshed state shows no normals; it does not go back to the facet
      // ones.
      if (const float* geometry = s.arrays.cellGeometry.get()) appendWallNormals(geometry, list.normals);
    } else {
      list.normals.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        // A facet without a centroid starts its line at the origin.
        const Vector3f from = i < m.centroids.size() ? m.centroids[i] : Vector3f{};
        list.normals.push_back({from, offsetAlong(from, m.facets[i].normal, kNormalLength), kNormalColor});
      }
    }
  }
  if (d.showFaultyEdges) {
    const FaultyEdges& e = s.faultyEdges;
    // Two points make one line: 4 open and 2 multiple points give 3 lines.
    list.faultyEdges.reserve((e.open.size() + e.multiple.size()) / 2);
    // Testing i + 1 drops an unpaired last point (5 points give 2 lines) and is also right for an
    // empty vector, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < e.open.size(); i += 2) list.faultyEdges.push_back({e.open[i], e.open[i + 1], kOpenEdgeColor});
    for (std::size_t i = 0; i + 1 < e.multiple.size(); i += 2)
      list.faultyEdges.push_back({e.multiple[i], e.multiple[i + 1], kMultipleEdgeColor});
  }
  return list;
}

// The seed is not handed back, so a light list that must match these colours needs the overload
// above with a seed the caller keeps.
std::optional<ModelList> BuildModelList(const Session& s) { return BuildModelList(s, std::random_device{}()); }

ModelList BuildLightModelList(const Session& s, const ReducedBody& body, std::uint32_t randomSeed) {
  ModelList light;
  if (body.facetCount() == 0 || s.model.facets.empty()) return light;
  // Built from the full model, not the reduced body, so a source index finds the same colour as in
  // BuildModelList.
  const FacetColors colorOf(s, randomSeed);
  const bool wire = s.display.modelMode == ModelMode::WireFrame;
  for (std::size_t f = 0; f < body.facetCount(); ++f) {
    const std::uint32_t source = body.sourceFacets[f];
    // Also keeps colorOf within its random table.
    if (source >= s.model.facets.size()) continue;  // a body reduced from an older model
    // Facet f owns three consecutive indices: facet 2 reads entries 6, 7 and 8.
    const Vector3f v1 = body.vertices[body.indices[3 * f]], v2 = body.vertices[body.indices[3 * f + 1]],
                   v3 = body.vertices[body.indices[3 * f + 2]];
    if (wire)
      light.loops.push_back({body.normals[f], v1, v2, v3, colorOf(source)});
    else
      light.triangles.push_back({body.normals[f], v1, v2, v3, colorOf(source)});
  }
  return light;
}

}  // namespace zpr::scene
