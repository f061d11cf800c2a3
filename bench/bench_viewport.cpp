// Redraw time of the viewport with a body of about a million facets and the cut
// planes of both levels: a camera move replays the display lists and recomputes
// nothing. Needs an X display with OpenGL (run it under tests/view/with_xvfb.sh).
//
// Reports the full redraw (the still picture) now and with the lists as first
// written, the redraw while dragging (the light picture), where the full redraw
// goes (the body's facets, their outlines, the cut planes, the stream
// particles), and the time to build and compile the lists and to simplify the
// body. CPU time is the whole process's: the software renderer rasterises on
// threads of its own. Before the benchmarks it draws the still picture from the
// lists compiled as first written and from the lists as compiled now, and prints
// how many pixels differ (0 expected).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/session.h"
#include "support/bodies.h"
#include "scene/scene.h"
#include "view/viewport.h"

namespace {

using namespace zpr;

constexpr int kWidth = 1600, kHeight = 800;

struct Scene {
  std::unique_ptr<Session> session;
  std::unique_ptr<view::Viewport> viewport;
  scene::ParticlePath particles;  // the most a trace can give: 50 seeds of 1,001 points
};

std::unique_ptr<Scene> prepared;  // released before the application ends

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds and compiles the model, cut plane and grid lists; returns the seconds.
double compileLists(Scene& sc) {
  Session& s = *sc.session;
  const auto start = std::chrono::steady_clock::now();
  sc.viewport->compile(*scene::BuildModelList(s, 1));
  sc.viewport->compile(*scene::BuildCutPlane(s));
  sc.viewport->compile(scene::BuildGridList(s.display));
  glFinish();
  return secondsSince(start);
}

QImage stillPicture(Scene& sc) {
  sc.viewport->drawScene();
  glFinish();
  QImage picture(kWidth, kHeight, QImage::Format_RGBA8888);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
  return picture;
}

int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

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
    for (int seed = 0; seed < 50; ++seed)
      for (int j = 0; j < 1001; ++j)
        sc.particles.points.push_back({{125.0f - 0.25f * j, 125.0f - 5.0f * seed, 2.0f * (seed % 7)},
                                       {float(j % 11) / 10, 0.5f, float(seed % 5) / 4}});

    sc.viewport = std::make_unique<view::Viewport>(s);
    sc.viewport->resize(kWidth, kHeight);
    sc.viewport->show();
    QApplication::processEvents();  // the context exists once the widget is shown
    sc.viewport->makeCurrent();

    sc.viewport->setPlainLists(true);
    compileLists(sc);
    const QImage plain = stillPicture(sc);
    sc.viewport->setPlainLists(false);
    std::fprintf(stderr, "building and compiling the lists: %.2f s\n", compileLists(sc));
    std::fprintf(stderr, "still picture against the lists as first written: %d of %d pixels differ\n",
                 differingPixels(plain, stillPicture(sc)), kWidth * kHeight);

    // The reduced body (on the window, a worker thread builds it) and its list.
    auto start = std::chrono::steady_clock::now();
    const scene::ReducedBody reduced = scene::ReduceBody(s.model);
    std::fprintf(stderr, "simplification to %zu facets: %.2f s\n", reduced.facetCount(), secondsSince(start));
    start = std::chrono::steady_clock::now();
    sc.viewport->compileMoving(scene::BuildLightModelList(s, reduced, 1));
    glFinish();
    std::fprintf(stderr, "building and compiling the reduced body's list: %.2f s\n", secondsSince(start));
    return sc;
  }());
  return *prepared;
}

bool ready(benchmark::State& state, Scene& sc) {
  if (sc.viewport->hasContext()) {
    sc.viewport->makeCurrent();
    return true;
  }
  state.SkipWithError("no OpenGL context");
  return false;
}

// Camera moves (a new angle each), the scene drawn and finished.
void redrawLoop(benchmark::State& state, Scene& sc) {
  for (auto _ : state) {
    sc.session->camera.rotationZ += 1;
    sc.viewport->drawScene();
    glFinish();
  }
}

// One camera move with the full picture: the still picture drawn at a new angle.
void RedrawAfterCameraMove(benchmark::State& state) {
  Scene& sc = Prepared();
  if (!ready(state, sc)) return;
  redrawLoop(state, sc);
  state.counters["facets"] = sc.session->model.facetCount();
  state.counters["quads"] = double(scene::BuildCutPlane(*sc.session)->quads.size());
}
BENCHMARK(RedrawAfterCameraMove)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();

// The same with the lists as first written (lit outlines, two vertices per
// edge): the figure the full redraw is compared with, from the same run.
void RedrawAfterCameraMoveAsFirstWritten(benchmark::State& state) {
  Scene& sc = Prepared();
  if (!ready(state, sc)) return;
  sc.viewport->setPlainLists(true);
  compileLists(sc);
  redrawLoop(state, sc);
  sc.viewport->setPlainLists(false);
  compileLists(sc);
}
BENCHMARK(RedrawAfterCameraMoveAsFirstWritten)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One camera move while dragging: the light picture (reduced body without
// outlines, cut planes as they are).
void RedrawWhileDragging(benchmark::State& state) {
  Scene& sc = Prepared();
  if (!ready(state, sc)) return;
  sc.viewport->setCameraMoving(true);
  redrawLoop(state, sc);
  sc.viewport->setCameraMoving(false);
}
BENCHMARK(RedrawWhileDragging)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime()->UseRealTime();

// Where the full redraw goes: one part of the scene drawn alone.
enum Part { kFacets, kFacetsAndOutlines, kCutPlanes, kParticles };
void RedrawPart(benchmark::State& state) {
  Scene& sc = Prepared();
  if (!ready(state, sc)) return;
  Session& s = *sc.session;
  const Part part = Part(state.range(0));
  const DisplaySettings saved = s.display;  // the switches this part changes
  s.display.gridOn = false;
  s.display.cutPlaneShown = part == kCutPlanes;
  s.display.showParticles = part == kParticles;
  s.display.modelMode = part == kFacetsAndOutlines ? ModelMode::FacetSurface : ModelMode::SolidSurface;
  if (part == kFacets) sc.viewport->compile(*scene::BuildModelList(s, 1));
  if (part == kCutPlanes || part == kParticles) sc.viewport->clear(view::ListId::Model);
  if (part == kParticles) sc.viewport->compile(*scene::BuildParticleList(s, sc.particles));
  redrawLoop(state, sc);
  s.display = saved;
  sc.viewport->compile(*scene::BuildModelList(s, 1));
}
BENCHMARK(RedrawPart)
    ->ArgName("part")  // 0 facets, 1 facets and outlines, 2 cut planes, 3 particles (50 x 1,001)
    ->DenseRange(kFacets, kParticles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  prepared.reset();  // the viewport and its context go before the application
  return 0;
}
