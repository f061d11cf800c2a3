// Closed sample bodies built from formulas, with outward winding and unit
// normals, in the caller's length unit. The sample tool writes them as STL
// files; tests and benchmarks use them as fixtures.
#pragma once

#include "core/types.h"

namespace zpr::bodies {

// Latitude-longitude sphere about the origin: 2 * slices * (stacks - 1) facets.
FacetModel sphere(float radius, int stacks, int slices);
// Geodesic sphere: the icosahedron with each facet split into 4^level facets.
FacetModel icosphere(float radius, int level);
// Ellipsoid with semi-axes a (x), b (y), c (z).
FacetModel ellipsoid(float a, float b, float c, int stacks, int slices);
// Cone along x with its tip at x = length (facing the oncoming flow, which runs
// along -x) and its closed base of the given radius at x = 0.
FacetModel cone(float length, float radius, int slices);
// Straight wing of a symmetric NACA 00xx section (thickness as a fraction of the
// chord), leading edge towards +x, span along y centred on 0, closed tips.
FacetModel wing(float chord, float span, float thickness, int stations);

}  // namespace zpr::bodies
