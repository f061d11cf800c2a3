/*
 * Generates triangle models of simple bodies around or near the origin. Each shape function works
 * out corner points and hands them three at a time to a Builder, which drops collapsed facets and
 * turns the rest outward, so the shape code need not care about the order of corners. Closed
 * outlines wrap their index back to the first corner instead of computing it again, so that the
 * seam matches exactly. Builder::model() is the last step and completes the collected facets into
 * a FacetModel.
 */
#include "model/bodies.h"

#include <cmath>
#include <vector>

#include "model/model.h"

namespace zpr::bodies {
namespace {

const double kPi = 4 * std::atan(1.0);

// Collects facets of a convex body, turning each so that it faces away from a
// point inside the body.
class Builder {
 public:
  // The point must lie strictly behind the plane of every facet added; a point in a facet's own
  // plane gives a product of 0 in add(), which then keeps the order it was given.
  explicit Builder(Vector3f inside) : inside_(inside) {}
  void add(Vector3f a, Vector3f b, Vector3f c) {
    Vector3f n = cross(subtract(b, a), subtract(c, a));
    if (length(n) == 0) return;  // a collapsed facet at a pole or tip
    Vector3f centre = scale(zpr::add(zpr::add(a, b), c), 1.0f / 3);
    // A negative product means that the normal points towards the inside. Swapping two corners
    // reverses the winding, and the normal is negated to agree with it.
    if (dot(n, subtract(centre, inside_)) < 0) {
      std::swap(b, c);
      n = scale(n, -1);
    }
    facets_.push_back({unitVector(n), a, b, c});
  }
  FacetModel model() const {
    FacetModel m;
    m.facets = facets_;
    completeFacets(m);
    return m;
  }

 private:
  Vector3f inside_;
  std::vector<Facet> facets_;
};

Vector3f point(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Splits a triangle into four by its edge midpoints, pushed out to the sphere, and repeats on
// each. Every level multiplies the facets by 4, and `level` must not be negative, since only 0
// ends the recursion.
void subdivide(Builder& out, Vector3f a, Vector3f b, Vector3f c, float radius, int level) {
  if (level == 0) {
    out.add(a, b, c);
    return;
  }
  auto onSphere = [radius](Vector3f v) { return scale(unitVector(v), radius); };
  Vector3f ab = onSphere(midpoint(a, b)), bc = onSphere(midpoint(b, c)), ca = onSphere(midpoint(c, a));
  subdivide(out, a, ab, ca, radius, level - 1);
  subdivide(out, ab, b, bc, radius, level - 1);
  subdivide(out, ca, bc, c, radius, level - 1);
  subdivide(out, ab, bc, ca, radius, level - 1);
}

}  // namespace

// Rows run from the pole at +c to the one at -c. With at least 2 stacks and 3 slices this makes 2
// * slices * (stacks - 1) facets: 4 stacks and 8 slices give 48.
FacetModel ellipsoid(float a, float b, float c, int stacks, int slices) {
  Builder out({0, 0, 0});
  auto P = [&](int i, int j) {
    // Exact poles and an exact seam, so that the surface closes bit for bit.
    double theta = kPi * i / stacks, phi = 2 * kPi * (j % slices) / slices;
    // The computed sine of kPi is about 1.2e-16 rather than 0, which would give the lower pole a
    // slightly different corner in each slice.
    double st = (i == 0 || i == stacks) ? 0.0 : std::sin(theta);
    double ct = i == 0 ? 1.0 : i == stacks ? -1.0 : std::cos(theta);
    return point(a * st * std::cos(phi), b * st * std::sin(phi), c * ct);
  };
  for (int j = 0; j < slices; ++j) {
    out.add(P(0, j), P(1, j), P(1, j + 1));
    // Between the two caps each cell is a quad cut along one diagonal; with 2 stacks there are no
    // such rows and the caps meet directly.
    for (int i = 1; i + 1 < stacks; ++i) {
      out.add(P(i, j), P(i + 1, j), P(i + 1, j + 1));
      out.add(P(i, j), P(i + 1, j + 1), P(i, j + 1));
    }
    out.add(P(stacks, j), P(stacks - 1, j + 1), P(stacks - 1, j));
  }
  return out.model();
}

FacetModel sphere(float radius, int stacks, int slices) { return ellipsoid(radius, radius, radius, stacks, slices); }

// Starts from the 12 corners and 20 faces of an icosahedron, so the model has 20 * 4^level facets:
// level 2 gives 320.
FacetModel icosphere(float radius, int level) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  std::vector<Vector3f> v;
  for (auto [x, y, z] : std::vector<std::array<double, 3>>{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                                           {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                                           {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}})
    v.push_back(scale(unitVector(point(x, y, z)), radius));
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                            {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  Builder out({0, 0, 0});
  for (const auto& f : faces) subdivide(out, v[f[0]], v[f[1]], v[f[2]], radius, level);
  return out.model();
}

FacetModel cone(float length, float radius, int slices) {
  // A quarter of the way up the axis is inside the body. The origin would not do, because it lies
  // in the base and could not tell which way the base facets face.
  Builder out({length / 4, 0, 0});
  const Vector3f tip{length, 0, 0}, centre{0, 0, 0};
  auto B = [&](int j) {
    double phi = 2 * kPi * (j % slices) / slices;
    return point(0, radius * std::cos(phi), radius * std::sin(phi));
  };
  for (int j = 0; j < slices; ++j) {
    out.add(tip, B(j), B(j + 1));
    out.add(centre, B(j + 1), B(j));
  }
  return out.model();
}

// `thickness` is a fraction of the chord. The outline has 2 * stations points and each of its
// edges gives 4 facets, so 10 stations make 80.
FacetModel wing(float chord, float span, float thickness, int stations) {
  // The section outline, leading edge first, round the upper side to the
  // trailing edge and back along the lower side (closed trailing edge).
  std::vector<std::array<double, 2>> outline;  // x, z
  // Half the section's height at x, a fraction of the chord from the leading edge. It peaks near x
  // = 0.3: a chord of 100 and a thickness of 0.12 give about 6. The factors sum to 0 at x = 1,
  // which closes the trailing edge apart from rounding.
  auto halfThickness = [&](double x) {
    return 5 * thickness * chord *
           (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
  };
  // Cosine spacing crowds the stations towards both edges: with 4 stations the fractions are 0,
  // 0.146, 0.5, 0.854 and 1.
  auto station = [&](int k) { return (1 - std::cos(kPi * k / stations)) / 2; };
  for (int k = 0; k <= stations; ++k) outline.push_back({chord / 2 - station(k) * chord, halfThickness(station(k))});
  // Leaves out both ends, which the upper side has already added; a repeated edge point would make
  // collapsed facets.
  for (int k = stations - 1; k >= 1; --k)
    outline.push_back({chord / 2 - station(k) * chord, -halfThickness(station(k))});
  outline.front()[1] = outline[stations][1] = 0;  // the edges themselves

  Builder out({0, 0, 0});
  const double y0 = -span / 2.0, y1 = span / 2.0;
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = outline[i];
    // The wrap joins the last lower point to the leading edge.
    const auto& q = outline[(i + 1) % n];
    Vector3f a = point(p[0], y0, p[1]), b = point(q[0], y0, q[1]);
    Vector3f c = point(q[0], y1, q[1]), d = point(p[0], y1, p[1]);
    out.add(a, b, c);
    out.add(a, c, d);
    out.add(point(0, y0, 0), a, b);  // tips: fans from a point inside the section
    out.add(point(0, y1, 0), d, c);
  }
  return out.model();
}

}  // namespace zpr::bodies
