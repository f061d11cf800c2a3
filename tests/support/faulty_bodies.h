// Bodies with the faults models bring from CAD exports and scanners, made in
// memory from the sample sphere (grid units, radius 100: inside the tunnel).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/bodies.h"
#include "model/model.h"

namespace zpr::testing {

inline constexpr float kFaultyRadius = 100;
inline constexpr int kFaultyStacks = 24, kFaultySlices = 48;

inline FacetModel closedSphere() { return bodies::sphere(kFaultyRadius, kFaultyStacks, kFaultySlices); }

// The sphere without the facets above the latitude ring `ring` (counted from the
// top pole): an open cup whose rim is that ring, kFaultySlices open edges. The
// eighth ring takes the top third of the facets away (720 of 2,208).
inline FacetModel openCup(int ring = 8) {
  const FacetModel sphere = closedSphere();
  const float rim = kFaultyRadius * float(std::cos(M_PI * ring / kFaultyStacks));
  FacetModel cup;
  for (const Facet& f : sphere.facets)
    if (std::max({f.v1.z, f.v2.z, f.v3.z}) <= rim + 1e-3f) cup.facets.push_back(f);
  completeFacets(cup);
  return cup;
}

// The sphere with one facet's winding (and normal) reversed.
inline FacetModel turnedFacet() {
  FacetModel m = closedSphere();
  Facet& f = m.facets[m.facets.size() / 3];
  std::swap(f.v2, f.v3);
  f.normal = scale(f.normal, -1);
  completeFacets(m);
  return m;
}

// The sphere with all facets facing inwards.
inline FacetModel insideOut() {
  FacetModel m = closedSphere();
  invertFacets(m);
  invertNormals(m);
  completeFacets(m);
  return m;
}

}  // namespace zpr::testing
