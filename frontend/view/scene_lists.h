// Keeps the viewport's five display lists in step with the session: turns the
// list notices of the Ui port into calls of the scene builders and compiles
// what they return. The builders run whether or not an OpenGL context exists
// (without one their lists are simply not drawn).
#pragma once

#include <cstdint>
#include <future>
#include <vector>

#include <QObject>

#include "core/session.h"
#include "app/ui.h"
#include "scene/scene.h"

namespace zpr::view {

class Viewport;

class SceneLists {
 public:
  // `viewport` may be null (no OpenGL on this platform).
  SceneLists(Session& session, Viewport* viewport);
  // Waits for a reduction still at work.
  ~SceneLists();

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
  // The reduced body of the current model, once it is ready (else empty).
  const scene::ReducedBody& reducedBody() const { return reduced_; }
  // Waits until no reduction is at work and delivers its body (for tests).
  void finishReduction();

 private:
  void buildModel();
  // The model list drawn while the camera moves, for the body as it is now:
  // from the reduced body when it is of this shape, else started anew.
  void buildMovingModel();
  void startReduction(std::uint64_t shape);
  void buildCutPlane();
  void traceParticles();

  Session& session_;
  Viewport* viewport_;
  scene::ParticlePath path_;
  std::uint32_t randomSeed_ = 0;  // of the model list last built; the light list uses it too

  // The reduced body runs on a worker thread (about a second for a million
  // facets); the full body is drawn while the camera moves until it is ready.
  scene::ReducedBody reduced_;
  std::uint64_t reducedShape_ = 0, wantedShape_ = 0;  // fingerprints of the body's facets
  std::vector<std::future<void>> workers_;
  QObject receiver_;  // hands a finished reduction to the window's thread
};

}  // namespace zpr::view
