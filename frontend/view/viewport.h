// The viewport picGL: an OpenGL 1.1 drawing surface (compatibility profile,
// double-buffered RGBA, 24-bit depth). It compiles the scene builders' primitive
// lists into five display lists, replays them on every redraw under the
// session's Camera, and turns mouse drags and double clicks into camera moves.
// Moving the camera replays the lists and recomputes nothing.
#pragma once

#include <array>
#include <functional>

#include <QImage>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include "core/session.h"

namespace zpr::scene {
struct ModelList;
struct ParticleList;
struct CutPlaneList;
struct GridList;
struct GroundList;
}  // namespace zpr::scene

namespace zpr::view {

// The five display lists in the order their names are generated, then the two
// drawn in their place while the camera moves: the reduced body and the
// particles as points.
enum class ListId : int { Model, Particles, CutPlane, Grid, Ground, LightModel, LightParticles };
inline constexpr int kListCount = 7;

// What SetLighting takes from the session; held until the next SetLighting.
struct LightSetting {
  float ambient = 0.5f;
  std::array<int, 3> position{-1000, 0, 1000};
  bool twoSided = true;
  float opacity = 1;
};
LightSetting lightingOf(const Session& s);

// The surface format the viewport needs; the program makes it the default
// format before any widget exists.
QSurfaceFormat viewportFormat();

class Viewport : public QOpenGLWidget {
  Q_OBJECT
 public:
  Viewport(Session& session, QWidget* parent = nullptr);
  ~Viewport() override;

  // Compile a builder's list into its display list (an empty list empties it).
  // Before the context exists this does nothing: the context's set-up asks
  // onContextReady to build every list from the current data.
  void compile(const scene::ModelList& list);
  void compile(const scene::ParticleList& list);
  void compile(const scene::CutPlaneList& list);
  void compile(const scene::GridList& list);
  void compile(const scene::GroundList& list);
  void clear(ListId id);
  // The model list drawn while the camera moves; without one (a body small
  // enough, or its reduced body not ready yet) the model list is drawn.
  void compileMoving(const scene::ModelList& list);
  void clearMoving();
  bool hasMovingModel() const { return haveMovingModel_; }

  // While the camera moves (a mouse button held in the viewport) the light
  // picture is drawn: the reduced body without outlines, the particles as
  // points. The full picture follows as soon as the camera stops.
  bool cameraMoving() const { return moving_; }
  void setCameraMoving(bool moving);
  // Always the full picture, also while the camera moves.
  void setFullPictureAlways(bool always);

  // SetLighting: the light and back-face material used from the next redraw on.
  void setLighting(const LightSetting& light);

  // Called inside the context's set-up to rebuild all five lists.
  std::function<void()> onContextReady;
  // Called after a mouse move or double click changed the camera.
  std::function<void()> onCameraMoved;

  // Draws the scene once into the current context (Redraw without the swap).
  // Public for the redraw benchmark, which calls it between makeCurrent and glFinish.
  void drawScene();
  bool hasContext() const { return lists_ != 0; }
  // Compile the lists as first written (every primitive lit, outlines too):
  // the reference the still picture is compared with. Applies to lists compiled
  // from then on.
  void setPlainLists(bool plain) { plainLists_ = plain; }
  // The scene as drawn, opaque, without the child panels.
  QImage scenePicture();

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  template <class Emit>
  void compileList(ListId id, Emit&& draw);
  void applyLighting();
  void setProjection(int width, int height);
  void releaseContext();
  void contextGoing();

  Session& session_;
  unsigned lists_ = 0;          // first of kListCount list names, 0 without a context
  void* quadric_ = nullptr;     // GLUquadric for the particle spheres
  LightSetting light_;
  bool lightPending_ = true;
  bool plainLists_ = false;
  bool moving_ = false, fullAlways_ = false, haveMovingModel_ = false;
  float particleDiameter_ = 0;  // gu, of the points drawn for the particles while moving
};

// True when the platform can create an OpenGL context at all.
bool openGLAvailable();

// The viewport picGL; where no OpenGL context can be had (a platform without
// OpenGL), a plain widget of the same grey stands in, so the window still works.
QWidget* createViewport(Session& session, QWidget* parent);

// The picture the viewport shows, with the child panels (legend, force panel)
// that are visible painted over it; `viewport` is what createViewport returned.
QImage viewportPicture(QWidget* viewport);

}  // namespace zpr::view
