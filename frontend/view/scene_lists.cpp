#include "view/scene_lists.h"

#include "view/viewport.h"

namespace zpr::view {

SceneLists::SceneLists(Session& session, Viewport* viewport) : session_(session), viewport_(viewport) {}

void SceneLists::buildModel() {
  std::optional<scene::ModelList> list = scene::BuildModelList(session_);
  if (!viewport_) return;
  if (list)
    viewport_->compile(*list);
  else if (session_.model.facetCount() == 0)
    viewport_->clear(ListId::Model);  // the model was reset
}

void SceneLists::buildCutPlane() {
  std::optional<scene::CutPlaneList> list = scene::BuildCutPlane(session_);
  if (list && viewport_) viewport_->compile(*list);
}

void SceneLists::traceParticles() {
  std::optional<scene::ParticleList> empty = scene::TraceParticles(session_, path_);
  if (!empty) return;  // no results: path and list stay as they are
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

void SceneLists::rebuildAll() {
  if (viewport_) viewport_->compile(scene::BuildGridList(session_.display));
  buildModel();
  rebuildParticleSpheres();
  if (viewport_) viewport_->compile(scene::BuildGroundList());
  buildCutPlane();
}

}  // namespace zpr::view
