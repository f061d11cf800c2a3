// Repair Model and the self-intersection count through CGAL's Polygon Mesh
// Processing: the facets as a polygon soup, oriented alike, made a surface mesh,
// its holes filled and faired (Eigen solves the fairing), turned to bound a
// volume, and back as facets.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "model/model.h"
#include "model/model_check.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

namespace zpr {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

// Holes with a rim of at most this many edges are faired with curvature continuity.
constexpr std::size_t kCurvatureContinuityRim = 200;
// Holes of a rim longer than kLargestFilledRim are left open: the fill's search
// grows with the cube of the rim (the 768 edges of the refined cup's rim take
// about 10 s, the four rims of 2,554 edges of OpenCASCADE's head.stl more than
// four minutes).
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
using Polygon = std::vector<std::size_t>;

// The facets that are neither of zero area nor copies, as a soup over welded points.
struct Soup {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  std::vector<std::size_t> source;  // the facet each polygon came from
};

Soup soupOf(const FacetModel& m, std::size_t* zeroArea, std::size_t* duplicates) {
  const ModelCheck check = CheckModel(m);  // counts what the soup leaves out
  if (zeroArea) *zeroArea = check.zeroAreaFacets;
  if (duplicates) *duplicates = check.duplicateFacets;
  Soup s;
  // Weld by exact coordinates, as the check does.
  std::map<std::array<float, 3>, std::size_t> index;
  auto id = [&](Vector3f v) {
    const std::array<float, 3> key{v.x == 0 ? 0.0f : v.x, v.y == 0 ? 0.0f : v.y, v.z == 0 ? 0.0f : v.z};
    auto [it, added] = index.try_emplace(key, s.points.size());
    if (added) s.points.emplace_back(key[0], key[1], key[2]);
    return it->second;
  };
  std::set<std::array<std::size_t, 3>> taken;
  for (std::size_t f = 0; f < m.facets.size(); ++f) {
    const Facet& t = m.facets[f];
    const Polygon p{id(t.v1), id(t.v2), id(t.v3)};
    if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) continue;
    if (CGAL::collinear(s.points[p[0]], s.points[p[1]], s.points[p[2]])) continue;
    std::array<std::size_t, 3> key{p[0], p[1], p[2]};
    std::sort(key.begin(), key.end());
    if (!taken.insert(key).second) continue;
    s.polygons.push_back(p);
    s.source.push_back(f);
  }
  return s;
}

// The soup as a surface mesh, non-manifold points split so that it can be one.
Mesh meshOf(Soup& s) {
  PMP::orient_polygon_soup(s.points, s.polygons);
  Mesh mesh;
  PMP::polygon_soup_to_polygon_mesh(s.points, s.polygons, mesh);
  return mesh;
}

Vector3f toVector(const Point& p) { return {float(p.x()), float(p.y()), float(p.z())}; }

// Whether the face runs its corners in the cyclic order of the facet.
bool sameWinding(const Facet& f, const Vector3f c[3]) {
  auto eq = [](Vector3f a, Vector3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  for (int r = 0; r < 3; ++r)
    if (eq(c[r], f.v1)) return eq(c[(r + 1) % 3], f.v2);
  return true;
}

}  // namespace

std::size_t CountSelfIntersections(const FacetModel& m) {
  Soup s = soupOf(m, nullptr, nullptr);
  if (s.polygons.empty()) return 0;
  Mesh mesh = meshOf(s);
  std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
  PMP::self_intersections(mesh, std::back_inserter(pairs));
  // Where the soup had to split a vertex of many parts, facets that only touch
  // there are reported too: a pair that has a corner in common does not count.
  auto corners = [&](Mesh::Face_index f) {
    std::vector<Point> c;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) c.push_back(mesh.point(v));
    return c;
  };
  return std::size_t(std::count_if(pairs.begin(), pairs.end(), [&](const auto& p) {
    const std::vector<Point> a = corners(p.first), b = corners(p.second);
    return std::none_of(a.begin(), a.end(), [&](const Point& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
  }));
}

RepairReport RepairModel(FacetModel& m) {
  const auto start = std::chrono::steady_clock::now();
  RepairReport r;
  r.facetsBefore = m.facets.size();
  Soup s = soupOf(m, &r.removedZeroArea, &r.removedDuplicates);
  Mesh mesh = meshOf(s);

  // Holes: each border cycle filled with facets the size of their neighbours'.
  std::vector<Mesh::Halfedge_index> borders;
  PMP::extract_boundary_cycles(mesh, std::back_inserter(borders));
  for (Mesh::Halfedge_index h : borders) {
    std::vector<Mesh::Face_index> added;
    std::vector<Mesh::Vertex_index> inner;
    // Faired, so that the fill follows the curvature around the hole; where
    // fairing fails, the refined fill stays flat. Curvature continuity brings
    // a sphere's cap back closest across a rim of few edges (a third of the
    // sample sphere: 98.3 % of its volume against 95.7 % with tangents only),
    // but overshoots across a rim of many short ones (104.7 % on the refined
    // cup's 768 edges, against 97.4 %).
    const std::size_t rim = std::size_t(std::distance(CGAL::halfedges_around_face(h, mesh).begin(),
                                                      CGAL::halfedges_around_face(h, mesh).end()));
    if (rim > kLargestFilledRim) {
      ++r.holesLeft;
      ++r.holesTooLarge;
      continue;
    }
    const unsigned continuity = rim <= kCurvatureContinuityRim ? 2 : 1;
    const bool faired = std::get<0>(
        PMP::triangulate_refine_and_fair_hole(mesh, h, std::back_inserter(added), std::back_inserter(inner),
                                             CGAL::parameters::fairing_continuity(continuity)));
    if (!faired && added.empty())
      PMP::triangulate_and_refine_hole(mesh, h, std::back_inserter(added), std::back_inserter(inner));
    if (added.empty()) {
      ++r.holesLeft;
    } else {
      ++r.holesFilled;
      r.fillFacets += added.size();
    }
  }
  const bool closed = CGAL::is_closed(mesh);
  if (closed) PMP::orient_to_bound_a_volume(mesh);

  // Back as facets; the faces of the soup keep their order, the fill follows.
  std::vector<Facet> facets;
  facets.reserve(mesh.number_of_faces());
  std::size_t face = 0;
  for (Mesh::Face_index f : mesh.faces()) {
    Vector3f c[3];
    int k = 0;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (k < 3) c[k] = toVector(mesh.point(v));
      ++k;
    }
    if (k != 3) continue;
    if (face < s.source.size() && !sameWinding(m.facets[s.source[face]], c)) ++r.turnedFacets;
    ++face;
    facets.push_back({unitVector(cross(subtract(c[1], c[0]), subtract(c[2], c[0]))), c[0], c[1], c[2]});
  }
  // Outward as far as the sign of what it encloses tells: for a model still
  // open, and for a closed one the orientation was misled by a fill that
  // crosses the surface.
  {
    FacetModel outward;
    outward.facets = facets;
    if (EnclosedVolume(outward) < 0) {
      for (Facet& f : facets) {
        std::swap(f.v2, f.v3);
        f.normal = scale(f.normal, -1);
      }
      r.turnedFacets = s.source.size() - r.turnedFacets;
    }
  }
  const ModelCheck before = CheckModel(m);
  FacetModel probe;
  probe.facets = facets;
  const ModelCheck after = CheckModel(probe);
  r.faultsBefore = before.openEdges + before.nonManifoldEdges;
  r.faultsAfter = after.openEdges + after.nonManifoldEdges + after.duplicateFacets;
  if (r.faultsAfter > r.faultsBefore) {
    r.refused = true;
    r.facetsAfter = r.facetsBefore;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  }
  m.facets = std::move(facets);
  m.centroids.clear();
  m.facetColors.clear();
  m.areas.clear();
  completeFacets(m);
  r.facetsAfter = m.facets.size();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}


}  // namespace zpr
