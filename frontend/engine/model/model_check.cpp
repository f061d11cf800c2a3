// The model check: welded vertices, the edges with the facets that use them,
// the shells and their orientation, the enclosed volume, and the texts.
#include "model/model_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <numeric>

#include "core/format.h"
#include "model/model.h"
#include "model/stl_file.h"

namespace zpr {
namespace {

using Ids = std::array<std::uint32_t, 3>;

// Welds vertices that are equal bit for bit (a negative zero as zero): the
// facets' corners as indices into the distinct vertices.
struct Welded {
  // One entry per facet in facet order, its corners in the order v1, v2, v3, so the ids also carry
  // the winding.
  std::vector<Ids> corners;
  std::vector<Vector3f> points;
};

// Sorts all 3n corners by their coordinates' bits, so that equal ones lie side by side, and gives
// each run of equal keys one index. Nothing is merged by tolerance: corners that differ in the
// last bit stay two points, and the edges between them come out as open.
Welded weld(const FacetModel& m) {
  struct Key {
    // `at` leads back to the corner after the sort: corner 2 of facet 5 is stored as 17, and 17 /
    // 3 = 5, 17 % 3 = 2. It has 32 bits, so 3n must stay below 2^32.
    std::uint32_t x, y, z, at;  // coordinates' bits; at = facet * 3 + corner
  };
  // The two zeros compare equal but differ in their sign bit; without this, a corner at -0 and its
  // neighbour's at 0 would become two points and open a gap.
  auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v == 0.0f ? 0.0f : v); };
  const std::size_t n = m.facets.size();
  std::vector<Key> keys(3 * n);
  for (std::size_t f = 0; f < n; ++f) {
    const Facet& t = m.facets[f];
    const Vector3f* v[3] = {&t.v1, &t.v2, &t.v3};
    for (int c = 0; c < 3; ++c)
      keys[3 * f + c] = {bits(v[c]->x), bits(v[c]->y), bits(v[c]->z), std::uint32_t(3 * f + c)};
  }
  // The order is that of the bit patterns, not of the numbers (negative values come after positive
  // ones). That is enough here, since it only has to bring equal keys together; the order within a
  // run does not matter, as the whole run gets one index.
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  });
  Welded w;
  w.corners.resize(n);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || keys[i].x != keys[i - 1].x || keys[i].y != keys[i - 1].y || keys[i].z != keys[i - 1].z) {
      w.points.push_back({std::bit_cast<float>(keys[i].x), std::bit_cast<float>(keys[i].y),
                          std::bit_cast<float>(keys[i].z)});
    }
    // The point pushed last belongs to the run this key is in, whether it was pushed now or some
    // keys ago.
    w.corners[keys[i].at / 3][keys[i].at % 3] = std::uint32_t(w.points.size() - 1);
  }
  return w;
}

// No area: two corners welded, or the corners on one line (the cross product
// vanishes beside the square of the longest edge, in double precision).
bool zeroArea(const Facet& f, const Ids& ids) {
  if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) return true;
  // Widened before subtracting, so that a short edge far from the origin does not lose digits to
  // single precision.
  const double ux = double(f.v2.x) - f.v1.x, uy = double(f.v2.y) - f.v1.y, uz = double(f.v2.z) - f.v1.z;
  const double vx = double(f.v3.x) - f.v1.x, vy = double(f.v3.y) - f.v1.y, vz = double(f.v3.z) - f.v1.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double cross2 = cx * cx + cy * cy + cz * cz;
  const double wx = vx - ux, wy = vy - uy, wz = vz - uz;
  const double longest2 = std::max({ux * ux + uy * uy + uz * uz, vx * vx + vy * vy + vz * vz, wx * wx + wy * wy + wz * wz});
  // The cross product's length is the longest edge times the height over it, so the ratio tested
  // is (height / longest edge)^2 and the limit is a height of 1e-9 of that edge, whatever the
  // model's scale: an edge of 100 needs a height above 1e-7. Written as a negated comparison so
  // that a result that is not a number counts as no area.
  return !(cross2 > 1e-18 * longest2 * longest2);
}

// v1 . (v2 x v3) / 6, the tetrahedron from the origin to the facet; reversing the winding changes
// its sign. Corners (1,0,0), (0,1,0), (0,0,1) give +1/6. Single terms depend on where the origin
// lies, but their sum over a closed, consistently wound surface does not.
double signedTetra(const Facet& f) {
  const double ax = f.v1.x, ay = f.v1.y, az = f.v1.z, bx = f.v2.x, by = f.v2.y, bz = f.v2.z;
  const double cx = f.v3.x, cy = f.v3.y, cz = f.v3.z;
  return (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6.0;
}

// The facets the edge analysis counts: neither of zero area nor a repeat of an
// earlier facet's three corners.
std::vector<bool> keptFacets(const FacetModel& m, const Welded& w, ModelCheck& c) {
  const std::size_t n = m.facets.size();
  std::vector<bool> kept(n, true);
  std::vector<std::pair<Ids, std::uint32_t>> sorted;
  sorted.reserve(n);
  for (std::size_t f = 0; f < n; ++f) {
    // Such a facet never enters `sorted`, so it is not counted a second time as a duplicate.
    if (zeroArea(m.facets[f], w.corners[f])) {
      kept[f] = false;
      ++c.zeroAreaFacets;
      continue;
    }
    Ids ids = w.corners[f];
    // Sorting drops the winding: corners 4, 7, 9 and 9, 7, 4 are the same facet here, so a copy
    // wound the other way is a duplicate too.
    std::sort(ids.begin(), ids.end());
    sorted.push_back({ids, std::uint32_t(f)});
  }
  // Equal triples are ordered by facet index, so the earliest facet heads its run and is the one
  // kept; three copies count as two duplicates.
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].first == sorted[i - 1].first) {
      kept[sorted[i].second] = false;
      ++c.duplicateFacets;
    }
  return kept;
}

// One facet's use of an edge. Storing the lower vertex index first lets facets that run the edge
// in opposite directions still match; `forward` keeps the direction that this loses.
struct HalfEdge {
  std::uint32_t lo, hi, facet;
  bool forward;  // runs lo -> hi in its facet's winding
};

}  // namespace

// Sums all facets as they stand, including the copies that CheckModel leaves out of its
// enclosedVolume, so the two can differ on a model with duplicates.
double EnclosedVolume(const FacetModel& m) {
  double v = 0;
  for (const Facet& f : m.facets) v += signedTetra(f);
  return v;
}

// Works in three steps: weld the corners and drop bad facets, sort the edge uses so that the
// length of each run tells how many facets share the edge, then walk across the two-facet edges to
// find the shells and their orientation. Vectors indexed by facet keep the model's numbering, with
// dropped facets left as unused entries.
ModelCheck CheckModel(const FacetModel& m) {
  ModelCheck c;
  const std::size_t n = m.facets.size();
  c.facets = n;
  const Welded w = weld(m);
  c.vertices = w.points.size();
  const std::vector<bool> kept = keptFacets(m, w, c);

  std::vector<HalfEdge> half;
  half.reserve(3 * n);
  for (std::size_t f = 0; f < n; ++f) {
    if (!kept[f]) continue;
    const Facet& t = m.facets[f];
    c.enclosedVolume += signedTetra(t);
    // Strictly below zero, so a stored normal of (0, 0, 0) does not count as reversed.
    if (dot(t.normal, cross(subtract(t.v2, t.v1), subtract(t.v3, t.v1))) < 0) ++c.reversedNormals;
    const Ids& id = w.corners[f];
    for (int e = 0; e < 3; ++e) {
      // The ends differ, since keptFacets has dropped facets with two welded corners. Corners 8,
      // 3, 5 give 8-3, 3-5 and 5-8; the first is stored as lo 3, hi 8, not forward.
      const std::uint32_t from = id[e], to = id[(e + 1) % 3];
      half.push_back({std::min(from, to), std::max(from, to), std::uint32_t(f), from < to});
    }
  }
  // Brings all uses of an edge together for the run scan below; the facet index as last key makes
  // the result independent of how the sort treats equal elements.
  std::sort(half.begin(), half.end(), [](const HalfEdge& a, const HalfEdge& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi != b.hi ? a.hi < b.hi : a.facet < b.facet;
  });

  // Neighbours across the edges of two facets; `same` when both run the edge
  // the same way (their windings disagree).
  // A facet has three edges, so at most three such neighbours.
  struct Link {
    std::uint32_t other;
    bool same;
  };
  struct Links {
    std::array<Link, 3> to;
    std::uint8_t count = 0;
    // No bounds check: each of a facet's three half edges falls in one run and adds at most one
    // link.
    void add(Link l) { to[count++] = l; }
  };
  std::vector<Links> links(n);
  // Set for facets at an open edge and also at an edge of three or more facets; either means that
  // their shell is not treated as closed.
  std::vector<bool> touchesOpen(n, false);
  auto segment = [&](std::vector<Vector3f>& out, const HalfEdge& h) {
    out.push_back(w.points[h.lo]);
    out.push_back(w.points[h.hi]);
  };
  for (std::size_t i = 0; i < half.size();) {
    std::size_t j = i + 1;
    while (j < half.size() && half[j].lo == half[i].lo && half[j].hi == half[i].hi) ++j;
    const std::size_t count = j - i;
    if (count == 1) {
      ++c.openEdges;
      touchesOpen[half[i].facet] = true;
      segment(c.openSegments, half[i]);
    } else if (count == 2) {
      // Neighbours wound alike run their shared edge in opposite directions: if one goes 3 -> 8,
      // the other goes 8 -> 3. Equal directions mean one of the two is turned.
      const bool same = half[i].forward == half[i + 1].forward;
      links[half[i].facet].add({half[i + 1].facet, same});
      links[half[i + 1].facet].add({half[i].facet, same});
    } else {
      // No links are made here, because with three or more facets there is no single neighbour to
      // follow. Bodies that touch only along such an edge therefore count as separate shells.
      ++c.nonManifoldEdges;
      for (std::size_t k = i; k < j; ++k) touchesOpen[half[k].facet] = true;
      segment(c.nonManifoldSegments, half[i]);
    }
    i = j;
  }

  // Shells by a walk over the links, each facet given the flip that makes it
  // agree with the shell's first facet; the smaller party counts as turned.
  std::vector<std::int8_t> flip(n, -1);
  // An explicit stack, since recursion could go as deep as a shell has facets.
  std::vector<std::uint32_t> stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (!kept[start] || flip[start] >= 0) continue;
    ++c.shells;
    std::size_t party[2] = {0, 0};
    double volume[2] = {0, 0};  // the shell's volume with the facets of each party as they stand
    bool open = false;
    // The flip is set when a facet is pushed, not when it is popped, so each facet is stacked once
    // and counted once in its party.
    flip[start] = 0;
    stack.assign(1, std::uint32_t(start));
    while (!stack.empty()) {
      const std::uint32_t f = stack.back();
      stack.pop_back();
      ++party[flip[f]];
      volume[flip[f]] += signedTetra(m.facets[f]);
      open = open || touchesOpen[f];
      for (std::uint8_t k = 0; k < links[f].count; ++k) {
        const Link& l = links[f].to[k];
        if (flip[l.other] >= 0) continue;
        // The neighbour takes this facet's flip, or the opposite one if they run the edge the same
        // way: from flip 1, a `same` link gives 0 and any other gives 1.
        flip[l.other] = std::int8_t(flip[f] ^ (l.same ? 1 : 0));
        stack.push_back(l.other);
      }
    }
    // The first facet may itself be a turned one, so size decides: parties of 8 and 2 or of 2 and
    // 8 both add 2. A tie picks party 0, and a shell wound alike has an empty party 1 and adds 0.
    const int minority = party[1] < party[0] ? 1 : 0;
    c.turnedFacets += party[minority];
    // Oriented as its majority, a closed shell that encloses a negative volume faces inwards.
    const double oriented = minority == 1 ? volume[0] - volume[1] : volume[1] - volume[0];
    // An open shell is left out because its volume depends on where the origin lies, so the sign
    // says nothing about its orientation.
    if (!open && oriented < 0) ++c.insideOutShells;
  }
  return c;
}

ModelCheck CheckModelWithSelfIntersections(const FacetModel& m) {
  ModelCheck c = CheckModel(m);
  const auto start = std::chrono::steady_clock::now();
  // Only the counting lies between the two clock readings; CheckModel's time is not included.
  c.selfIntersections = CountSelfIntersections(m);
  c.selfIntersectionSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return c;
}

// Above the limit selfIntersections stays empty, which sound() takes as none found and
// ModelCheckLines reports as not counted.
ModelCheck CheckLoadedModel(const FacetModel& m) {
  return m.facets.size() <= kSelfIntersectionFacetLimit ? CheckModelWithSelfIntersections(m) : CheckModel(m);
}

namespace {

// A count of 0 takes the plural. The noun may bring its verb along ("facet has", "facets have"),
// so that the sentence agrees with the number.
std::string count(std::size_t n, const char* one, const char* many) {
  return fmt::integer(static_cast<long long>(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> ModelCheckWarnings(const ModelCheck& c) {
  // Each fault: how many, the words before and after the count, and the count's noun.
  struct Fault {
    std::size_t n;
    // The pieces are joined without separators, so `before` ends and `after` begins with its own
    // space or punctuation.
    const char *before, *one, *many, *after;
  };
  // One row for each count that sound() tests, so the list of warnings is empty exactly when the
  // model is sound; a new fault belongs in both. The rows' order is the order of the warnings.
  const Fault faults[] = {
      {c.openEdges, "The model is not closed: ", "open edge", "open edges",
       ". The mesh cannot tell its inside from the flow, so its forces will be wrong. Edit > Repair Model can close "
       "it."},
      {c.nonManifoldEdges, "The model has ", "edge", "edges",
       " shared by three or more facets. The mesh may take cells there for flow or for solid wrongly, so its forces "
       "may be wrong. Mend the model where it was made."},
      {c.turnedFacets, "The model has facets turned against their neighbours: ", "facet", "facets",
       ". Their wall normals point into the body, so the pressure on them pushes the wrong way. Edit > Repair Model "
       "turns them."},
      {c.insideOutShells, "The model is turned inside out: ", "shell faces", "shells face",
       " inwards. The wall normals point into the body, so its forces will be wrong. Edit > Repair Model turns "
       "them outward."},
      {c.reversedNormals, "", "facet carries a normal", "facets carry normals",
       " pointing against the winding. The mesh takes its wall normals from them, so the pressure there pushes the "
       "wrong way. Edit > Repair Model sets every normal from its winding."},
      {c.zeroAreaFacets, "", "facet has", "facets have",
       " no area: such facets give the walls no normal and can hide a gap. Edit > Repair Model removes them."},
      {c.duplicateFacets, "", "facet is a copy", "facets are copies",
       " of another: copies count twice in the surface area and the wall normals. Edit > Repair Model removes "
       "them."},
      {c.selfIntersections.value_or(0), "The surface crosses itself at ", "pair of facets", "pairs of facets",
       ". The mesh may take cells there for flow or for solid wrongly. Mend the model where it was made."},
  };
  std::vector<std::string> w;
  for (const Fault& f : faults)
    if (f.n > 0) w.push_back(f.before + count(f.n, f.one, f.many) + f.after);
  return w;
}

std::vector<std::string> ModelCheckLines(const ModelCheck& c, double metresPerUnit) {
  // A volume takes the length factor three times: at 0.01 m per unit, 1,000,000 gu^3 are 1 m^3.
  // The sign is kept, so a model facing inwards shows a negative volume.
  const double volume = c.enclosedVolume * metresPerUnit * metresPerUnit * metresPerUnit;
  std::string line = "Model check : ";
  if (c.sound()) {
    line += "closed and oriented outward, " + count(c.shells, "shell", "shells");
  } else {
    line += count(c.openEdges, "open edge", "open edges") + ", " +
            count(c.nonManifoldEdges, "edge", "edges") + " of three or more facets, " +
            count(c.turnedFacets, "facet", "facets") + " turned, " +
            count(c.zeroAreaFacets, "facet", "facets") + " of no area, " +
            count(c.reversedNormals, "normal", "normals") + " against the winding, " +
            count(c.duplicateFacets, "duplicate", "duplicates") + ", " + count(c.shells, "shell", "shells");
  }
  line += ", enclosed volume (m\u00b3) : " + fmt::fixed(volume, 6);
  // A small model checked by CheckModel alone falls through both branches, and the line then says
  // nothing of self-intersections.
  if (c.selfIntersections)
    line += ", " + count(*c.selfIntersections, "self-intersection", "self-intersections");
  else if (c.facets > kSelfIntersectionFacetLimit)
    line += ", self-intersections not counted above " +
            fmt::integer(static_cast<long long>(kSelfIntersectionFacetLimit)) + " facets";
  std::vector<std::string> lines{line};
  for (std::string& w : ModelCheckWarnings(c)) lines.push_back("Warning: " + std::move(w));
  return lines;
}

void RecentreModel(Session& s) {
  ModelValues& mv = s.modelValues;
  if (s.model.facets.empty()) return;
  // Taken before anything is rescaled, while the diameter still belongs to the units the facets
  // are in: 2.4 m over 240 units is 0.01 m per unit.
  const double metresPerUnit = double(mv.modelDiameter) / 240.0;
  // Starts again from the default bounds, so that the box of the model before the repair does not
  // carry into the new one.
  mv.boundsMin = ModelValues{}.boundsMin;
  mv.boundsMax = ModelValues{}.boundsMax;
  for (const Facet& f : s.model.facets)
    for (Vector3f v : {f.v1, f.v2, f.v3}) updateBounds(mv, v);
  normalizeLoadedModel(s);  // sizes now in grid units of the model before
  // Turns those grid units into metres: a mended model that spans 250 of the old units at 0.01 m
  // is 2.5 m, not the 2.4 m it was before.
  ScaleModelSize(s, metresPerUnit);
}

std::vector<std::string> RepairLines(const RepairReport& r) {
  std::vector<std::string> lines;
  // A refusal gives this one line alone, since the model was not changed and there is nothing
  // removed, turned or filled to list.
  if (r.refused)
    return {"Repair Model : the mended model would have " +
            count(r.faultsAfter, "faulty edge or duplicate", "faulty edges and duplicates") + " against the " +
            count(r.faultsBefore, "faulty edge", "faulty edges") +
            " found; the model stays as it was. Mend it where it was made."};
  lines.push_back("Repair Model : " + fmt::integer(static_cast<long long>(r.facetsBefore)) + " facets before, " +
                  fmt::integer(static_cast<long long>(r.facetsAfter)) + " after (" + fmt::fixed(r.seconds, 2) +
                  " s)");
  lines.push_back("Removed : " + count(r.removedDuplicates, "duplicate facet", "duplicate facets") + ", " +
                  count(r.removedZeroArea, "facet", "facets") + " of no area");
  lines.push_back("Turned : " + count(r.turnedFacets, "facet", "facets"));
  std::string holes = "Filled : " + count(r.holesFilled, "hole", "holes") + " with " +
                      count(r.fillFacets, "facet", "facets");
  if (r.holesLeft > 0) holes += ", " + count(r.holesLeft, "hole", "holes") + " left open";
  // These rims are already among the holes left open, hence the brackets: the number explains that
  // count and does not add to it.
  if (r.holesTooLarge > 0)
    holes += " (" + count(r.holesTooLarge, "rim", "rims") + " of more than " +
             fmt::integer(static_cast<long long>(kLargestFilledRim)) + " edges: close them where the model was made)";
  lines.push_back(holes);
  return lines;
}

}  // namespace zpr
