// Repair Model and the self-intersection count through CGAL's Polygon Mesh
// Processing: the facets as a polygon soup, oriented alike, made a surface mesh,
// its holes filled, each fill given the mean curvature of the surface round it
// (or faired where that fails; Eigen solves both), turned to bound a volume,
// and back as facets.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <stdexcept>
#include <vector>

#include "model/model.h"
#include "model/model_check.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/fair.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <Eigen/Core>
#include <Eigen/SparseCholesky>

namespace zpr {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

// Holes with a rim of at most this many edges are faired with curvature continuity.
constexpr std::size_t kCurvatureContinuityRim = 200;
// Holes of a rim longer than kLargestFilledRim are left open: where the fill's
// search cannot keep to a Delaunay triangulation it grows with the cube of the
// rim (the four rims of 2,554 edges of OpenCASCADE's head.stl took more than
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

using Vertex = Mesh::Vertex_index;
using Face = Mesh::Face_index;
using Halfedge = Mesh::Halfedge_index;
using Vec = Eigen::Vector3d;

Vec at(const Mesh& mesh, Vertex v) {
  const Point& p = mesh.point(v);
  return {p.x(), p.y(), p.z()};
}

// Half the sum of the cotangents of the angles facing the edge of h: the edge's
// weight in the cotangent Laplacian.
double cotangentWeight(const Mesh& mesh, Halfedge h) {
  double w = 0;
  for (Halfedge k : {h, mesh.opposite(h)}) {
    if (mesh.is_border(k)) continue;
    const Vec c = at(mesh, mesh.target(mesh.next(k)));
    const Vec u = at(mesh, mesh.source(k)) - c, v = at(mesh, mesh.target(k)) - c;
    const double sine = u.cross(v).norm();
    if (sine > 0) w += u.dot(v) / sine;
  }
  return w / 2;
}

// The face's area times its unit normal, in the mesh's winding.
Vec areaVector(const Mesh& mesh, Face f) {
  const Halfedge h = mesh.halfedge(f);
  const Vec a = at(mesh, mesh.source(h)), b = at(mesh, mesh.target(h)), c = at(mesh, mesh.target(mesh.next(h)));
  return (b - a).cross(c - a) / 2;
}

// A third of the area vectors of the faces round v: its share of the surface.
Vec vertexAreaVector(const Mesh& mesh, Vertex v) {
  Vec sum = Vec::Zero();
  for (Face f : CGAL::faces_around_target(mesh.halfedge(v), mesh))
    if (f != Mesh::null_face()) sum += areaVector(mesh, f);
  return sum / 3;
}

// The relaxation has settled when no vertex moves farther along its normal
// than this fraction of the rim's radius, and gives up after kRelaxIterations.
constexpr double kRelaxTolerance = 1e-4;
constexpr int kRelaxIterations = 40;
// The surface round the hole whose curvature the fill continues: as far from
// the rim as this fraction of the rim's radius (its length over 2 pi).
constexpr double kBandFraction = 0.5;

// The mean curvature of the surface round a hole, from the balance of a
// constant-mean-curvature patch: the cotangent Laplacian summed over a region
// is the flux of its conormal through the region's edge, and equals -2 H times
// the region's vector area. The region is the fill and the surface within the
// band; the sum needs only the edges that leave it, so the fill's shape does not
// enter it and the curvature of a faceted surface counts where it lies on its
// edges. A flat surrounding gives 0, a sphere 1 / radius.
double meanCurvatureRound(const Mesh& mesh, const std::vector<Vertex>& rim, const std::vector<char>& isFill,
                          double band) {
  const std::size_t n = mesh.num_vertices();
  std::vector<double> distance(n, std::numeric_limits<double>::infinity());
  std::vector<char> inRegion(isFill);
  using Entry = std::pair<double, std::uint32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (Vertex v : rim) {
    distance[v.idx()] = 0;
    queue.push({0, v.idx()});
  }
  while (!queue.empty()) {
    const auto [d, i] = queue.top();
    queue.pop();
    if (d > distance[i] || inRegion[i]) continue;
    inRegion[i] = 1;
    const Vertex v(i);
    for (Halfedge h : CGAL::halfedges_around_target(mesh.halfedge(v), mesh)) {
      const Vertex u = mesh.source(h);
      if (isFill[u.idx()]) continue;
      const double e = d + (at(mesh, u) - at(mesh, v)).norm();
      if (e <= band && e < distance[u.idx()]) {
        distance[u.idx()] = e;
        queue.push({e, u.idx()});
      }
    }
  }
  Vec flux = Vec::Zero(), area = Vec::Zero();
  for (Vertex v : mesh.vertices()) {
    if (!inRegion[v.idx()]) continue;
    area += vertexAreaVector(mesh, v);
    for (Halfedge h : CGAL::halfedges_around_target(mesh.halfedge(v), mesh))
      if (!inRegion[mesh.source(h).idx()]) flux += cotangentWeight(mesh, h) * (at(mesh, mesh.source(h)) - at(mesh, v));
  }
  const double a2 = area.squaredNorm();
  return a2 > 0 ? -flux.dot(area) / (2 * a2) : 0;
}

double rimLengthOf(const Mesh& mesh, const std::vector<Vertex>& rim) {
  double length = 0;
  for (std::size_t k = 0; k < rim.size(); ++k) length += (at(mesh, rim[k]) - at(mesh, rim[(k + 1) % rim.size()])).norm();
  return length;
}

// The mean curvature the fill of a hole takes (meanCurvatureRound); nothing
// where the fill is best left to fairing: flat round the hole (the fairing's
// fill is then what the relaxation would give), or a curvature that asks for
// a cap of a hemisphere or more over the rim, which has no stable fill of
// constant curvature (and which a rim on a crease asks for: a box or a tube
// without its flat end).
std::optional<double> fillCurvature(const Mesh& mesh, const std::vector<Vertex>& rim, const std::vector<Vertex>& inner) {
  if (inner.empty() || rim.size() < 3) return std::nullopt;
  const double radius = rimLengthOf(mesh, rim) / (2 * M_PI);
  std::vector<char> isFill(mesh.num_vertices(), 0);
  for (Vertex v : inner) isFill[v.idx()] = 1;
  const double H = meanCurvatureRound(mesh, rim, isFill, kBandFraction * radius);
  if (!std::isfinite(H) || std::abs(H) * radius >= 1 || std::abs(H) * radius < 1e-9) return std::nullopt;
  return H;
}

// Moves the fill's inner vertices, the rim held, until the fill's cotangent
// Laplacian is -2 H times its area vectors: a surface of the mean curvature H
// (fillCurvature) of the surface round it, so that a cap of a sphere comes back as the sphere and a
// hole in a flat face stays flat. Each step solves the Laplacian with the
// normals and areas of the step before; once the shape changes little, the
// weights are kept and only the areas follow. The fill stays as it was (false)
// when the steps do not settle or run away, when neighbouring faces of the fill
// end facing opposite sides, or when it then crosses the surface round it.
bool relaxFill(Mesh& mesh, const std::vector<Vertex>& rim, const std::vector<Vertex>& inner,
               const std::vector<Face>& fill, double H) {
  if (inner.empty()) return false;
  const double radius = rimLengthOf(mesh, rim) / (2 * M_PI);
  std::vector<int> index(mesh.num_vertices(), -1);
  for (std::size_t k = 0; k < inner.size(); ++k) index[inner[k].idx()] = int(k);

  const std::size_t n = inner.size();
  std::vector<Vec> start(n);
  for (std::size_t k = 0; k < n; ++k) start[k] = at(mesh, inner[k]);
  auto restore = [&] {
    for (std::size_t k = 0; k < n; ++k) mesh.point(inner[k]) = Point(start[k].x(), start[k].y(), start[k].z());
    return false;
  };

  const double tolerance = kRelaxTolerance * radius;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver;
  Eigen::MatrixX3d held(n, 3);  // the weighted rim neighbours of each vertex
  bool weightsKept = false, settled = false;
  for (int step = 0; step < kRelaxIterations && !settled; ++step) {
    std::vector<Vec> area(n);
    for (std::size_t i = 0; i < n; ++i) area[i] = vertexAreaVector(mesh, inner[i]);
    if (!weightsKept) {
      std::vector<Eigen::Triplet<double>> entries;
      entries.reserve(n * 7);
      for (std::size_t i = 0; i < n; ++i) {
        const Vertex v = inner[i];
        double diagonal = 0;
        Vec b = Vec::Zero();
        for (Halfedge h : CGAL::halfedges_around_target(mesh.halfedge(v), mesh)) {
          // An edge facing obtuse angles on both sides would weigh less than
          // nothing; a small positive weight keeps the system definite.
          const double w = std::max(cotangentWeight(mesh, h), 1e-3);
          const Vertex u = mesh.source(h);
          diagonal += w;
          if (index[u.idx()] >= 0)
            entries.emplace_back(int(i), index[u.idx()], -w);
          else
            b += w * at(mesh, u);
        }
        entries.emplace_back(int(i), int(i), diagonal);
        held.row(Eigen::Index(i)) = b.transpose();
      }
      Eigen::SparseMatrix<double> matrix(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
      matrix.setFromTriplets(entries.begin(), entries.end());
      if (step == 0) solver.analyzePattern(matrix);
      solver.factorize(matrix);
      if (solver.info() != Eigen::Success) return restore();
    }
    Eigen::MatrixX3d rhs = held;
    for (std::size_t i = 0; i < n; ++i) rhs.row(Eigen::Index(i)) += 2 * H * area[i].transpose();
    const Eigen::MatrixX3d x = solver.solve(rhs);
    if (solver.info() != Eigen::Success || !x.allFinite()) return restore();
    // The change of shape is the move along the normals: the vertices may
    // still slide along the surface as the weights follow them.
    double moved = 0, across = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec p = x.row(Eigen::Index(i)).transpose(), d = p - at(mesh, inner[i]);
      moved = std::max(moved, d.norm());
      across = std::max(across, std::abs(d.dot(area[i].normalized())));
      mesh.point(inner[i]) = Point(p.x(), p.y(), p.z());
    }
    if (moved > 2 * radius) return restore();  // running away
    settled = across < tolerance;
    weightsKept = weightsKept || across < 10 * tolerance;
  }
  if (!settled) return restore();
  // No fold: neighbouring faces of the fill face the same side.
  const std::set<Face> faces(fill.begin(), fill.end());
  for (Face f : fill)
    for (Halfedge h : CGAL::halfedges_around_face(mesh.halfedge(f), mesh)) {
      const Face g = mesh.face(mesh.opposite(h));
      if (g != Mesh::null_face() && faces.count(g) && areaVector(mesh, f).dot(areaVector(mesh, g)) <= 0) return restore();
    }
  // The fill against itself and the faces round its rim.
  std::set<Face> near(fill.begin(), fill.end());
  for (Vertex v : rim)
    for (Face f : CGAL::faces_around_target(mesh.halfedge(v), mesh))
      if (f != Mesh::null_face()) near.insert(f);
  if (PMP::does_self_intersect(near, mesh)) return restore();
  return true;
}

// Whether the face runs its corners in the cyclic order of the facet.
bool sameWinding(const Facet& f, const Vector3f c[3]) {
  auto eq = [](Vector3f a, Vector3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  for (int r = 0; r < 3; ++r)
    if (eq(c[r], f.v1)) return eq(c[(r + 1) % 3], f.v2);
  return true;
}

// The fill made again of faces of about the rim's edge length: across a rim
// of many collinear vertices (a refined model's) the fill holds slivers that
// no relaxation can mend. The rim stays; `fill` and `inner` are the new fill's.
void remeshFill(Mesh& mesh, const std::vector<Vertex>& rim, std::vector<Face>& fill, std::vector<Vertex>& inner) {
  const double rimLength = rimLengthOf(mesh, rim);
  std::set<std::pair<Vertex, Vertex>> rimEdges;
  for (std::size_t k = 0; k < rim.size(); ++k) rimEdges.insert(std::minmax(rim[k], rim[(k + 1) % rim.size()]));
  // The rim's edges stay as they are, and with them the surface round the fill.
  PMP::isotropic_remeshing(fill, rimLength / double(rim.size()), mesh,
                           CGAL::parameters::number_of_iterations(1).protect_constraints(true));
  // The fill again: the faces reached from what is left of it without crossing the rim.
  std::vector<Face> stack;
  for (Face f : fill)
    if (!mesh.is_removed(f)) stack.push_back(f);
  fill.clear();
  std::set<Face> seen;
  std::set<Vertex> inside;
  while (!stack.empty()) {
    const Face f = stack.back();
    stack.pop_back();
    if (f == Mesh::null_face() || !seen.insert(f).second) continue;
    fill.push_back(f);
    for (Halfedge h : CGAL::halfedges_around_face(mesh.halfedge(f), mesh)) {
      if (!rimEdges.count(std::minmax(mesh.source(h), mesh.target(h)))) stack.push_back(mesh.face(mesh.opposite(h)));
      inside.insert(mesh.target(h));
    }
  }
  for (Vertex v : rim) inside.erase(v);
  inner.assign(inside.begin(), inside.end());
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
    const std::size_t rim = std::size_t(std::distance(CGAL::halfedges_around_face(h, mesh).begin(),
                                                      CGAL::halfedges_around_face(h, mesh).end()));
    if (rim > kLargestFilledRim) {
      ++r.holesLeft;
      ++r.holesTooLarge;
      continue;
    }
    std::vector<Vertex> rimVertices;
    for (Halfedge k : CGAL::halfedges_around_face(h, mesh)) rimVertices.push_back(mesh.target(k));
    PMP::triangulate_and_refine_hole(mesh, h, std::back_inserter(added), std::back_inserter(inner));
    if (added.empty()) {
      ++r.holesLeft;
      continue;
    }
    ++r.holesFilled;
    const std::optional<double> curvature = fillCurvature(mesh, rimVertices, inner);
    if (curvature) remeshFill(mesh, rimVertices, added, inner);
    // The fill takes the mean curvature of the surface round it. Where that
    // fails, it is faired as CGAL fairs (where fairing fails too, it stays
    // flat): with curvature continuity across a rim of few edges, with
    // tangents only across one of many short ones, where curvature continuity
    // overshoots. Both fall short of a sphere's cap: the third of the sample
    // sphere came back to 98.3 % of its volume, refined to 97.4 %.
    if (!curvature || !relaxFill(mesh, rimVertices, inner, added, *curvature))
      PMP::fair(mesh, inner, CGAL::parameters::fairing_continuity(rim <= kCurvatureContinuityRim ? 2 : 1));
    r.fillFacets += added.size();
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
