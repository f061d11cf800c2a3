// What both STL fuzzers check after a parse: a refused input throws StlError and
// nothing else; an accepted one normalises into a model that the rest of the
// program can use (consistent arrays, finite values, inside the 240 gu sphere).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/session.h"
#include "model/model.h"
#include "model/stl_parse.h"
#include "fuzz_require.h"

namespace zpr::fuzz {

inline void normaliseAndCheck(StlContent& content) {
  Session s;
  s.model = std::move(content.model);
  s.modelValues.boundsMin = content.boundsMin;
  s.modelValues.boundsMax = content.boundsMax;
  const FacetModel& m = s.model;
  const std::size_t n = m.facets.size();
  ZPR_FUZZ_REQUIRE(m.centroids.size() == n && m.areas.size() == n && m.facetColors.size() == n);
  for (const Facet& f : m.facets) {
    // Unit or zero (a normal of subnormal size may come out a little off unit).
    const float l = length(f.normal);
    ZPR_FUZZ_REQUIRE(l == 0 || std::fabs(l - 1) < 1e-2f);
  }
  normalizeLoadedModel(s);
  try {
    checkNormalisedModel(s.model, s.modelValues.modelDiameter);
  } catch (const StlError&) {
    return;  // refused: the loader clears the model
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Facet& f = m.facets[i];
    for (Vector3f v : {f.v1, f.v2, f.v3}) ZPR_FUZZ_REQUIRE(length(v) <= 120.01f);
    ZPR_FUZZ_REQUIRE(std::isfinite(m.areas[i]) && m.areas[i] >= 0);
  }
}

}  // namespace zpr::fuzz
