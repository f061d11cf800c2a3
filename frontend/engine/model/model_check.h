// The model check: whether the facets bound a volume the mesh can tell from the
// flow (closed, oriented alike and outward, no doubled or empty facets), with
// the texts that say what is wrong and what it does to a test. Every driver
// (the window's log, zpr-run, Python) shows these texts as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/types.h"

namespace zpr {

// One edge of the model between two welded vertices (vertex indices of
// WeldVertices), with the facets that use it.
struct CheckedEdge {
  std::uint32_t a = 0, b = 0;  // a < b
  std::uint32_t facets = 0;    // how many facets use it
};

// What the check found. Vertices are welded where their coordinates are equal
// bit for bit (as STL files repeat them). Duplicate and zero-area facets are left
// out of the edge, orientation and shell counts, which describe the rest.
struct ModelCheck {
  std::size_t facets = 0;
  std::size_t vertices = 0;           // distinct vertices
  std::size_t openEdges = 0;          // edges of one facet
  std::size_t nonManifoldEdges = 0;   // edges of three or more facets
  std::size_t turnedFacets = 0;       // facets whose winding disagrees with their neighbours'
  std::size_t zeroAreaFacets = 0;
  std::size_t reversedNormals = 0;    // facets whose stored normal points against their winding
  std::size_t duplicateFacets = 0;    // copies beyond the first of the same three vertices
  std::size_t shells = 0;             // parts connected through edges of two facets
  std::size_t insideOutShells = 0;    // closed shells whose facets face inwards
  // Pairs of facets that cross each other, when counted (CountSelfIntersections).
  std::optional<std::size_t> selfIntersections;
  double selfIntersectionSeconds = 0;  // what counting them took
  // Volume enclosed by the facets (divergence theorem, gu^3): negative when
  // they face inwards; meaningful only for a closed model.
  double enclosedVolume = 0;
  // The open and the three-facet edges as segments (gu), for the viewport.
  std::vector<Vector3f> openSegments, nonManifoldSegments;

  bool closed() const { return openEdges == 0 && nonManifoldEdges == 0; }
  // Closed, oriented alike and outward, nothing doubled or empty, not crossing itself.
  bool sound() const {
    return closed() && turnedFacets == 0 && zeroAreaFacets == 0 && duplicateFacets == 0 && insideOutShells == 0 && reversedNormals == 0 &&
           selfIntersections.value_or(0) == 0;
  }
};

// The check of the model's facets (no self-intersection count; see
// CheckModelWithSelfIntersections).
ModelCheck CheckModel(const FacetModel& m);
// CheckModel and the self-intersections.
ModelCheck CheckModelWithSelfIntersections(const FacetModel& m);
// Self-intersections are counted at a load up to this many facets: CGAL takes
// about 9 s for the 966,912 facets of the refined sample sphere.
inline constexpr std::size_t kSelfIntersectionFacetLimit = 200000;
// Repair Model leaves holes of a longer rim (in edges) open.
inline constexpr std::size_t kLargestFilledRim = 1000;
// The check every load runs: CheckModel, and the self-intersections up to
// kSelfIntersectionFacetLimit facets.
ModelCheck CheckLoadedModel(const FacetModel& m);

// Volume enclosed by the facets, gu^3, by the divergence theorem (sum of the
// signed tetrahedra to the origin, in double precision).
double EnclosedVolume(const FacetModel& m);

// The log lines of a check: one line for a sound model; else a line of counts
// and one warning for each fault, saying what it does to a test and what mends
// it. `metresPerUnit` converts the volume to m^3.
std::vector<std::string> ModelCheckLines(const ModelCheck& c, double metresPerUnit);
// The warnings alone (empty for a sound model).
std::vector<std::string> ModelCheckWarnings(const ModelCheck& c);

// Facet pairs that cross each other (facets that only share a vertex or an
// edge do not count), by CGAL's test.
std::size_t CountSelfIntersections(const FacetModel& m);

// What Repair Model changed.
struct RepairReport {
  std::size_t facetsBefore = 0, facetsAfter = 0;
  std::size_t removedDuplicates = 0, removedZeroArea = 0;
  std::size_t turnedFacets = 0;    // facets whose winding was reversed
  std::size_t holesFilled = 0;
  std::size_t fillFacets = 0;      // facets added to fill them
  std::size_t holesLeft = 0;       // holes that could not be filled
  std::size_t holesTooLarge = 0;   // of those, holes whose rim is longer than the repair fills
  // The mended facets would have had more faulty edges (open, three-facet) and
  // duplicates than the model had open and three-facet edges: the model was
  // left as it was. The counts say what was found.
  bool refused = false;
  std::size_t faultsBefore = 0, faultsAfter = 0;
  double seconds = 0;
};
// Mends the facets in place: removes duplicate and zero-area facets, orients
// all facets alike and outward, fills the holes, and sets every normal from its
// winding (CGAL's Polygon Mesh Processing). Centroids, areas and colours are
// computed anew (colours zero). Where the result would be worse than the model
// (a soup of many shells meeting at edges, say), the model stays as it was.
RepairReport RepairModel(FacetModel& m);
// The log lines of a repair.
std::vector<std::string> RepairLines(const RepairReport& r);

// A repaired model as a load leaves one: centred on its bounding box and
// scaled to span 240 grid units again (a filled hole can reach past them), its
// size in metres kept, the grid and camera reset. For a model as loaded, not
// turned or grounded.
void RecentreModel(Session& s);

}  // namespace zpr
