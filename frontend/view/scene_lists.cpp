/*
 * Runs the scene builders on the session and compiles what they return into the viewport's lists.
 * The model has a second, lighter list for a moving camera: a large body is reduced on a worker
 * thread, and the result comes back through the event queue of receiver_, where fingerprints of
 * the facets decide whether it still fits. The traced points stay in path_, so the spheres can be
 * rebuilt without another trace.
 */
#include "view/scene_lists.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <random>

#include "view/viewport.h"

namespace zpr::view {

namespace {

// A fingerprint of the body's facets (FNV-1a over 64-bit words): a transform
// that moves any vertex changes it.
std::uint64_t shapeOf(const FacetModel& m) {
  std::uint64_t h = 1469598103934665603ull ^ m.facets.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(m.facets.data());
  const std::size_t size = m.facets.size() * sizeof(Facet);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 1099511628211ull;
  }
  return h;
}

}  // namespace

SceneLists::SceneLists(Session& session, Viewport* viewport) : session_(session), viewport_(viewport) {}

SceneLists::~SceneLists() {
  // The workers use this object and post to receiver_, so both must outlive them. Results posted
  // but not yet delivered are dropped with receiver_.
  for (std::future<void>& w : workers_) w.wait();
}

void SceneLists::buildModel() {
  randomSeed_ = std::random_device{}();
  std::optional<scene::ModelList> list = scene::BuildModelList(session_, randomSeed_);
  if (!viewport_) return;
  if (list)
    viewport_->compile(*list);
  else if (session_.model.facetCount() == 0)
    viewport_->clear(ListId::Model);  // the model was reset
  // When the builder returns nothing for a body that has facets, both model lists stay as they
  // were.
  if (list || session_.model.facetCount() == 0) buildMovingModel();
}

// Needs a viewport; buildModel() returns earlier without one.
void SceneLists::buildMovingModel() {
  if (static_cast<std::size_t>(session_.model.facetCount()) <= scene::kReducedFacetBudget) {
    // Light enough as it is (or no body at all): the model list serves.
    reduced_ = {};
    // Zero stands for no shape, so a reduction still at work no longer matches wantedShape_ and
    // its body is dropped on delivery.
    reducedShape_ = wantedShape_ = 0;
    viewport_->clearMoving();
    return;
  }
  const std::uint64_t shape = shapeOf(session_.model);
  // With the facets unchanged, only the list is built again, from the reduced body at hand.
  if (shape == reducedShape_ && reduced_.facetCount() > 0) {
    viewport_->compileMoving(scene::BuildLightModelList(session_, reduced_, randomSeed_));
    return;
  }
  viewport_->clearMoving();  // the full body until the reduced one is ready
  // If this shape is already being reduced, no second worker is started.
  if (shape != wantedShape_) startReduction(shape);
}

void SceneLists::startReduction(std::uint64_t shape) {
  wantedShape_ = shape;
  // Only finished workers are removed: the destructor of a future from std::async waits for its
  // task, so erasing a running one would block the window.
  std::erase_if(workers_, [](std::future<void>& w) {
    return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  FacetModel body;
  body.facets = session_.model.facets;  // the worker's own copy: the session's model may change meanwhile
  workers_.push_back(std::async(std::launch::async, [this, shape, body = std::move(body)] {
    auto reduced = std::make_shared<scene::ReducedBody>(scene::ReduceBody(body));
    // The queued call runs on the thread of receiver_, so the worker itself never touches the
    // session, the viewport or reduced_.
    QMetaObject::invokeMethod(&receiver_, [this, shape, reduced] {
      if (shape != wantedShape_) return;  // the body changed again meanwhile
      reduced_ = std::move(*reduced);
      reducedShape_ = shape;
      // The session's facets may have changed without a new reduction being requested yet. The
      // body is then kept under its own fingerprint but not drawn.
      if (viewport_ && shapeOf(session_.model) == shape)
        viewport_->compileMoving(scene::BuildLightModelList(session_, reduced_, randomSeed_));
    }, Qt::QueuedConnection);
  }));
}

void SceneLists::finishReduction() {
  // Waiting comes first, so that every result is already posted when the next line delivers them
  // without the event loop.
  for (std::future<void>& w : workers_) w.wait();
  QCoreApplication::sendPostedEvents(&receiver_);
}

void SceneLists::buildCutPlane() {
  std::optional<scene::CutPlaneList> list = scene::BuildCutPlane(session_);
  if (list && viewport_) viewport_->compile(*list);
}

void SceneLists::traceParticles() {
  std::optional<scene::ParticleList> empty = scene::TraceParticles(session_, path_);
  if (!empty) return;  // no results: path and list stay as they are
  // Compiled before the spheres, so this list remains if the builder then returns none.
  if (viewport_) viewport_->compile(*empty);
  rebuildParticleSpheres();
}

void SceneLists::rebuildParticleSpheres() {
  std::optional<scene::ParticleList> list = scene::BuildParticleList(session_, path_);
  if (list && viewport_) viewport_->compile(*list);
}

void SceneLists::onNotice(Notice what) {
  switch (what) {
    case Notice::ModelList: buildModel(); break;
    case Notice::CutPlaneList: buildCutPlane(); break;
    case Notice::ParticleList: traceParticles(); break;
    case Notice::ParticleSpheres: rebuildParticleSpheres(); break;
    case Notice::GridList:
      if (viewport_) viewport_->compile(scene::BuildGridList(session_.display));
      break;
    case Notice::GroundList:
      if (viewport_) viewport_->compile(scene::BuildGroundList());
      break;
    case Notice::Lighting:
      if (viewport_) viewport_->setLighting(lightingOf(session_));
      break;
    case Notice::DisplayControls:
      // A reset switched the particles off: their points are not kept.
      if (!session_.display.showParticles) path_.points.clear();
      break;
    default: break;
  }
}

// A reduced body that still fits is reused through buildModel(), so a new set-up of the viewport
// does not reduce it again.
void SceneLists::rebuildAll() {
  if (viewport_) viewport_->compile(scene::BuildGridList(session_.display));
  buildModel();
  rebuildParticleSpheres();
  if (viewport_) viewport_->compile(scene::BuildGroundList());
  buildCutPlane();
}

}  // namespace zpr::view
