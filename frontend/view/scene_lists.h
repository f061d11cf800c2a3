// Keeps the viewport's five display lists in step with the session: turns the
// list notices of the Ui port into calls of the scene builders and compiles
// what they return. The builders run whether or not an OpenGL context exists
// (without one their lists are simply not drawn).
#pragma once

#include "core/session.h"
#include "app/ui.h"
#include "scene/scene.h"

namespace zpr::view {

class Viewport;

class SceneLists {
 public:
  // `viewport` may be null (no OpenGL on this platform).
  SceneLists(Session& session, Viewport* viewport);

  // ModelList, CutPlaneList, ParticleList (trace, then build), ParticleSpheres
  // (build from the traced points), GridList, GroundList and Lighting; other
  // notices are not about the scene.
  void onNotice(Notice what);

  // Builds all five lists from the current data, particles from the traced
  // points without tracing again (the viewport's set-up).
  void rebuildAll();
  // The particle spheres again from the traced points (a new diameter).
  void rebuildParticleSpheres();

  const scene::ParticlePath& particles() const { return path_; }

 private:
  void buildModel();
  void buildCutPlane();
  void traceParticles();

  Session& session_;
  Viewport* viewport_;
  scene::ParticlePath path_;
};

}  // namespace zpr::view
