// Helpers the scene builders share beside the property levels of run/levels.h:
// a colour with its alpha. Internal to frontend/scene.
#pragma once

#include "run/levels.h"
#include "scene/scene.h"

namespace zpr::scene {

inline Color4 withAlpha(Vector3f rgb, float alpha) { return {rgb.x, rgb.y, rgb.z, alpha}; }

}  // namespace zpr::scene
