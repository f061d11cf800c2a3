// The grid lines over the fine level and the ground plane below a grounded model.
#include "scene/scene.h"

namespace zpr::scene {
namespace {

constexpr int kEdge = 125, kSpacing = 25;  // gu
constexpr float kGroundHeight = -125;      // gu

// Two families of lines across a square of the fine level's size, 25 gu apart:
// `at(family, o, t)` is the point at position t along the line of offset o.
template <typename Point>
void appendSquare(std::vector<Line>& lines, Color4 color, Point at) {
  for (int o = -kEdge; o <= kEdge; o += kSpacing) lines.push_back({at(0, o, -kEdge), at(0, o, kEdge), color});
  for (int o = -kEdge; o <= kEdge; o += kSpacing) lines.push_back({at(1, o, -kEdge), at(1, o, kEdge), color});
}

}  // namespace

GridList BuildGridList(const DisplaySettings& display) {
  constexpr Color4 kWhite{1, 1, 1, 1};
  GridList list;
  const GridPlane plane = display.gridPlane;
  // family 0 holds the offset on the plane's first axis, family 1 on its second.
  appendSquare(list.lines, kWhite, [plane](int family, int o, int t) -> Vector3f {
    const float a = float(family == 0 ? o : t), b = float(family == 0 ? t : o);
    switch (plane) {
      case GridPlane::YZ: return {0, a, b};  // (0, o, t), then (0, t, o)
      case GridPlane::ZX: return {b, 0, a};  // (t, 0, o), then (o, 0, t)
      case GridPlane::XY: break;
    }
    return {a, b, 0};  // XY: (o, t, 0), then (t, o, 0)
  });
  return list;
}

GroundList BuildGroundList() {
  constexpr Color4 kBlack{0, 0, 0, 1};
  GroundList list;
  for (int o = -kEdge; o <= kEdge; o += kSpacing) {
    list.lines.push_back({{float(o), -kEdge, kGroundHeight}, {float(o), kEdge, kGroundHeight}, kBlack});
    list.lines.push_back({{-kEdge, float(o), kGroundHeight}, {kEdge, float(o), kGroundHeight}, kBlack});
  }
  return list;
}

}  // namespace zpr::scene
