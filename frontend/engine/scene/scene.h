// Scene builders: what each of the viewport's five display lists holds, as plain
// vectors of primitives. No toolkit and no OpenGL here: the view compiles these
// lists into display lists and replays them; the tests read them directly.
//
// Coordinates are grid units (the edge of one fine cell) with the origin at the
// tunnel centre and z up; the fine level spans -125..125 on each axis, the coarse
// level -625..625. Colours are red, green, blue and alpha, each 0..1.
//
// A builder that returns std::nullopt leaves its display list as it is (it has
// nothing to do in the current state); a list it returns replaces the old one
// entirely, an empty list included. Primitives are stored in the order they are
// drawn; each list type's comment says the order of its vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/session.h"
#include "model/model.h"  // paletteColor, the vector helpers

namespace zpr {

namespace scene {

struct Color4 {
  float red = 0, green = 0, blue = 0, alpha = 1;
  friend bool operator==(const Color4&, const Color4&) = default;
};

// A filled triangle, drawn flat with one normal (the facet's) for lighting.
struct Triangle {
  Vector3f normal;
  Vector3f v1, v2, v3;
  Color4 color;
};

// A closed line loop through three vertices (a facet's outline). The normal is
// the facet's; it matters only where the loop is lit.
struct LineLoop {
  Vector3f normal;
  Vector3f v1, v2, v3;
  Color4 color;
};

// A straight line segment. Lines carry no normal of their own.
struct Line {
  Vector3f from, to;
  Color4 color;
};

// A filled quadrilateral, corners in drawing order, with one normal.
struct Quad {
  Vector3f corners[4];
  Vector3f normal;
  Color4 color;
};

// A sphere drawn as a quadric with kSphereSlices slices and kSphereStacks stacks,
// normals flat, at `centre` (gu) with `radius` (gu).
inline constexpr int kSphereSlices = 8;
inline constexpr int kSphereStacks = 4;
struct Sphere {
  Vector3f centre;
  float radius = 0;
  Color4 color;
};

// List 1, the model: `triangles` (wire frame: none), then `loops` (wire frame: one
// per facet in the facet colours; facet surface: the black outlines), then
// `normals` (blue lines of facet or wall-cell normals). Draw in that order.
struct ModelList {
  std::vector<Triangle> triangles;
  std::vector<LineLoop> loops;
  std::vector<Line> normals;
  // The faulty edges (Session::faultyEdges) with display.showFaultyEdges:
  // open edges in kOpenEdgeColor, three-facet edges in kMultipleEdgeColor,
  // drawn last, wide and over everything.
  std::vector<Line> faultyEdges;
};
inline constexpr Color4 kOpenEdgeColor{1.0f, 0.0f, 1.0f, 1.0f};      // magenta
inline constexpr Color4 kMultipleEdgeColor{1.0f, 0.6f, 0.0f, 1.0f};  // orange

// List 2, the stream particles: one sphere per traced point, in tracing order.
struct ParticleList {
  std::vector<Sphere> spheres;
};

// List 3, the cut plane(s): the fine level's quads first, then the coarse level's.
// `fineQuads` tells where the coarse ones begin.
struct CutPlaneList {
  std::vector<Quad> quads;
  std::size_t fineQuads = 0;
};

// List 4, the grid lines (white, through the origin, over the fine level).
struct GridList {
  std::vector<Line> lines;
};

// List 5, the ground plane lines (black, z = -125).
struct GroundList {
  std::vector<Line> lines;
};

// One traced particle point: position (gu) and colour (0..1).
struct ParticlePoint {
  Vector3f position;
  Vector3f color;
};

// The traced points of all seeds, in the order they were traced. The owner keeps
// it between tracing and building the list (a new particle diameter rebuilds the
// spheres without tracing again) and empties it when the session is reset.
struct ParticlePath {
  std::vector<ParticlePoint> points;
};

// ---- Builders -----------------------------------------------------------------
// They read the Session's state (uiState), model, modelValues (opacity,
// groundLayer), display, colors and flow arrays. A flow array that is not
// allocated counts as having nothing to show.

// The model list: nullopt without facets. The alpha is 1 in states Running and
// Results, else modelValues.opacity. A wire frame draws line loops, a facet
// surface triangles and black outlines, a solid surface triangles; with
// colorFacets each facet takes its flow colour (states Running and Results) or
// three pseudo-random components in [0, 1) drawn from `randomSeed`; otherwise
// the model colour. With showNormals, a line of length 2 along each normal: from
// every wall cell (flag exactly 1.0, all indices 0..251) in states Meshed to
// Results, from every facet centroid before.
std::optional<ModelList> BuildModelList(const Session& s, std::uint32_t randomSeed);
// The same with a fresh seed, so random facet colours change at every rebuild.
std::optional<ModelList> BuildModelList(const Session& s);

// The coarse cut index of a fine cut index c: the nearest integer to 0.2 c + 100
// (1 and 2 give 100, 3 gives 101, 125 gives 125, 250 gives 150).
int coarseCutIndex(int fineIndex);

// The cut plane: nullopt outside state Results (display.cutPlaneShown is kept);
// otherwise sets display.cutPlaneShown = showFine || showCoarse and, when it is
// false, returns nullopt too (the list is not drawn). The plane lies at
// cutPosition - 125 on the cut axis. Fine quads: 250 x 250 cells of fine cut index
// cutPosition. Coarse quads: coarse cut index coarseCutIndex(cutPosition), cells
// 1..250 in the plane less the 50 x 50 block the fine level covers, and for the X
// and Y cuts no z layer at or below groundLayer. Each quad has the colour of its
// cell's level of shownProperty (clip 0) with alpha opacity and a normal along the
// cut axis; a quad whose level is not a number, or whose cell lies outside the
// array, is left out.
std::optional<CutPlaneList> BuildCutPlane(Session& s);

// Traces the stream particles into `path`: nullopt outside state Results (the path
// and the list stay as they are). Otherwise empties `path`, traces 50 seeds on the
// cut when showParticles is set (fine tracing, or coarse tracing with showCoarse)
// and returns the empty list the particle list holds until BuildParticleList.
// Fine tracing: at most 1,001 points per seed; a seed in still air gives 1,001
// points at one place. Coarse tracing: at most 5,001 coarse points per seed, each
// preceded by at most 1,001 fine points; a particle ends after the coarse point
// that follows reaching the body or 1,001 fine points without leaving the fine
// level (so the work stays bounded where the flow stands still), and once it has
// 10,010 points in all (1,001 x 10), however often it re-enters the fine level.
std::optional<ParticleList> TraceParticles(const Session& s, ParticlePath& path);

// One sphere of radius particleDiameter / 2 per point, colour (point colour,
// opacity): nullopt outside state Results or without points.
std::optional<ParticleList> BuildParticleList(const Session& s, const ParticlePath& path);

// The grid lines of display.gridPlane: 22 white lines at -125, -100, ..., 125.
GridList BuildGridList(const DisplaySettings& display);

// The ground lines: 22 black lines in the plane z = -125.
GroundList BuildGroundList();

// ---- The picture while the camera moves -----------------------------------------

// A lighter stand-in for a large body, drawn while the camera moves: the body's
// surface simplified to at most a budget of facets. Vertices are the body's own
// (welded), so the reduced body lies within the body's bounding box; no facet
// has zero area. `reduced` is false where the body was within the budget: its
// facets are then kept as they are (less any of zero area).
struct ReducedBody {
  std::vector<Vector3f> vertices;
  std::vector<std::uint32_t> indices;        // three per facet, turning as the body's
  std::vector<Vector3f> normals;             // per facet, unit, from its corners
  std::vector<std::uint32_t> sourceFacets;   // per facet: the body's facet whose colour it shows
  bool reduced = false;
  std::size_t facetCount() const { return normals.size(); }
};

// Facets a reduced body may have: drawn in a few milliseconds by a software
// renderer, and enough that a body of a few hundred pixels keeps its outline.
inline constexpr std::size_t kReducedFacetBudget = 50000;

// The reduced body of `m` (empty for a model without facets). Takes about a
// second for a million facets: the viewport runs it off the window's thread.
ReducedBody ReduceBody(const FacetModel& m, std::size_t budget = kReducedFacetBudget);

// The model list while the camera moves: the reduced body's facets, each in the
// colour BuildModelList with the same seed gives its source facet, with no
// outlines and no normal lines; a wire frame gives line loops.
ModelList BuildLightModelList(const Session& s, const ReducedBody& body, std::uint32_t randomSeed);


}  // namespace scene
}  // namespace zpr
