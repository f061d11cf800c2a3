// Redraw time of the viewport with a body of about a million facets and the cut
// planes of both levels: a camera move replays the display lists and recomputes
// nothing. Needs an X display with OpenGL (run it under tests/view/with_xvfb.sh).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <chrono>
#include <memory>

#include "core/session.h"
#include "support/bodies.h"
#include "scene/scene.h"
#include "view/viewport.h"

namespace {

using namespace zpr;

struct Scene {
  std::unique_ptr<Session> session;
  std::unique_ptr<view::Viewport> viewport;
};

std::unique_ptr<Scene> prepared;  // released before the application ends

// The sphere as 998,000 facets, solid with black outlines, in state Results with
// the levels spread over the colour scale and both cut planes shown.
Scene& Prepared() {
  if (!prepared) prepared = std::make_unique<Scene>([] {
    Scene sc;
    sc.session = std::make_unique<Session>();
    Session& s = *sc.session;
    s.arrays.allocate();
    s.model = testing::UvSphere({0, 0, 0}, 100, 500, 1000);
    for (std::size_t i = 0; i < grid::kStateFloats; ++i) {
      s.arrays.fineProperties[i] = float(i % 1103) / 100.0f;
      s.arrays.coarseProperties[i] = float(i % 1009) / 100.0f;
    }
    s.colors.red = {255, 255, 255, 255, 190, 0, 0, 0, 0, 0, 110, 110};
    s.colors.green = {0, 0, 127, 255, 255, 255, 255, 255, 127, 0, 0, 0};
    s.colors.blue = {0, 0, 0, 0, 0, 0, 180, 255, 255, 255, 255, 255};
    s.uiState = UiState::Results;
    s.display.modelMode = ModelMode::FacetSurface;
    s.display.showFine = s.display.showCoarse = true;
    s.camera.zoom = 0.005f;

    sc.viewport = std::make_unique<view::Viewport>(s);
    sc.viewport->resize(1600, 800);
    sc.viewport->show();
    QApplication::processEvents();  // the context exists once the widget is shown
    sc.viewport->makeCurrent();
    const auto start = std::chrono::steady_clock::now();
    sc.viewport->compile(*scene::BuildModelList(s, 1));
    sc.viewport->compile(*scene::BuildCutPlane(s));
    sc.viewport->compile(scene::BuildGridList(s.display));
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "building and compiling the lists: %.2f s\n", seconds);
    return sc;
  }());
  return *prepared;
}

// One camera move: a new angle, the scene drawn from the lists, finished.
void RedrawAfterCameraMove(benchmark::State& state) {
  Scene& sc = Prepared();
  if (!sc.viewport->hasContext()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  sc.viewport->makeCurrent();
  for (auto _ : state) {
    sc.session->camera.rotationZ += 1;
    sc.viewport->drawScene();
    glFinish();
  }
  state.counters["facets"] = sc.session->model.facetCount();
  state.counters["quads"] = double(scene::BuildCutPlane(*sc.session)->quads.size());
}
BENCHMARK(RedrawAfterCameraMove)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  prepared.reset();  // the viewport and its context go before the application
  return 0;
}
