#include "view/viewport.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>

#include "scene/scene.h"
#include "app/camera_rules.h"

namespace zpr::view {

namespace {

GLUquadric* asQuadric(void* q) { return static_cast<GLUquadric*>(q); }

void vertex(const Vector3f& v) { glVertex3f(v.x, v.y, v.z); }
void normal(const Vector3f& n) { glNormal3f(n.x, n.y, n.z); }

// Sets the current colour only when it changes: a large list repeats one colour.
class ColorState {
 public:
  void set(const scene::Color4& c) {
    if (valid_ && c == current_) return;
    glColor4f(c.red, c.green, c.blue, c.alpha);
    current_ = c;
    valid_ = true;
  }

 private:
  scene::Color4 current_;
  bool valid_ = false;
};

void emitLines(const std::vector<scene::Line>& lines) {
  if (lines.empty()) return;
  ColorState color;
  glBegin(GL_LINES);
  for (const scene::Line& l : lines) {
    color.set(l.color);
    vertex(l.from);
    vertex(l.to);
  }
  glEnd();
}

// The faulty edges, unlit, wide and over the body, so that they show from any side.
void emitFaultyEdges(const std::vector<scene::Line>& lines) {
  if (lines.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(3);
  glBegin(GL_LINES);
  for (const scene::Line& l : lines) {
    glColor4f(l.color.red, l.color.green, l.color.blue, l.color.alpha);
    vertex(l.from);
    vertex(l.to);
  }
  glEnd();
  glPopAttrib();
}

// A closed loop as its three edges in GL_LINES: the same pixels as a line loop.
void loopEdges(const scene::LineLoop& l) {
  vertex(l.v1);
  vertex(l.v2);
  vertex(l.v2);
  vertex(l.v3);
  vertex(l.v3);
  vertex(l.v1);
}

// The facet surface's outlines: every loop black with one alpha.
bool blackOutlines(const std::vector<scene::LineLoop>& loops) {
  if (loops.empty()) return false;
  const scene::Color4 first = loops.front().color;
  if (first.red != 0 || first.green != 0 || first.blue != 0) return false;
  return std::all_of(loops.begin(), loops.end(), [&](const scene::LineLoop& l) { return l.color == first; });
}

// Black outlines drawn unlit and without normals: a black material lit by any
// light stays black with the colour's alpha, so lighting six million vertices
// changes no pixel. (Each edge two facets share is still drawn twice: a line
// drawn the other way round may cover other end pixels.)
void emitBlackOutlines(const std::vector<scene::LineLoop>& loops) {
  glDisable(GL_LIGHTING);
  glColor4f(0, 0, 0, loops.front().color.alpha);
  glBegin(GL_LINES);
  for (const scene::LineLoop& l : loops) {
    loopEdges(l);
  }
  glEnd();
  glEnable(GL_LIGHTING);
}

void emitTriangles(const std::vector<scene::Triangle>& triangles) {
  if (triangles.empty()) return;
  ColorState color;
  glBegin(GL_TRIANGLES);
  for (const scene::Triangle& t : triangles) {
    color.set(t.color);
    normal(t.normal);
    vertex(t.v1);
    vertex(t.v2);
    vertex(t.v3);
  }
  glEnd();
}

// Each closed loop as its three edges, lit with the loop's normal: the same
// pixels as a line loop, one primitive for all.
void emitLoops(const std::vector<scene::LineLoop>& loops) {
  if (loops.empty()) return;
  ColorState color;
  glBegin(GL_LINES);
  for (const scene::LineLoop& l : loops) {
    color.set(l.color);
    normal(l.normal);
    loopEdges(l);
  }
  glEnd();
}

unsigned mouseButtons(Qt::MouseButtons held) {
  unsigned b = kNoButton;
  if (held & Qt::LeftButton) b |= kLeftButton;
  if (held & Qt::RightButton) b |= kRightButton;
  if (held & Qt::MiddleButton) b |= kMiddleButton;
  // Any other button makes a combination that moves nothing.
  if (held & ~(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) b |= 8;
  return b;
}

}  // namespace

LightSetting lightingOf(const Session& s) {
  return {s.display.ambientLevel, s.display.lightPosition, s.display.twoSidedLighting, s.modelValues.opacity};
}

QSurfaceFormat viewportFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setDepthBufferSize(24);
  return format;
}

Viewport::Viewport(Session& session, QWidget* parent) : QOpenGLWidget(parent), session_(session) {
  setObjectName("picGL");
  setFocusPolicy(Qt::ClickFocus);
}

Viewport::~Viewport() {
  if (lists_) {
    makeCurrent();
    releaseContext();
    doneCurrent();
  }
}

void Viewport::releaseContext() {
  if (!lists_) return;
  glDeleteLists(lists_, kListCount);
  lists_ = 0;
  haveMovingModel_ = false;
  if (quadric_) gluDeleteQuadric(asQuadric(quadric_));
  quadric_ = nullptr;
}

void Viewport::contextGoing() {
  makeCurrent();
  releaseContext();
}

void Viewport::initializeGL() {
  // A new context (first show, or a new window system surface): lists belong to it.
  lists_ = glGenLists(kListCount);
  quadric_ = gluNewQuadric();
  gluQuadricNormals(asQuadric(quadric_), GLU_FLAT);
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &Viewport::contextGoing, Qt::UniqueConnection);

  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glShadeModel(GL_FLAT);
  glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_NORMALIZE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const qreal ratio = devicePixelRatioF();
  setProjection(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  applyLighting();
  if (onContextReady) onContextReady();
}

void Viewport::setProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(10.0, height > 0 ? static_cast<double>(width) / height : 1.0, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void Viewport::resizeGL(int width, int height) {
  // The context and its lists stay; only the viewport and the aspect ratio change.
  setProjection(width, height);
}

void Viewport::setLighting(const LightSetting& light) {
  light_ = light;
  lightPending_ = true;
}

void Viewport::applyLighting() {
  lightPending_ = false;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();  // the light position is in eye coordinates: it moves with the camera
  glDisable(GL_LIGHTING);
  glPushMatrix();
  glEnable(GL_LIGHT0);
  const float a = light_.ambient;
  const GLfloat ambient[4] = {a, a, a, 1};
  const GLfloat diffuse[4] = {1, 1, 1, 1};
  const GLfloat position[4] = {static_cast<GLfloat>(light_.position[0]), static_cast<GLfloat>(light_.position[1]),
                               static_cast<GLfloat>(light_.position[2]), 1};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, light_.twoSided ? GL_TRUE : GL_FALSE);
  const GLfloat back[4] = {1, 0, 0, light_.opacity};  // back faces show red with two-sided lighting
  glMaterialfv(GL_BACK, GL_AMBIENT, back);
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

void Viewport::paintGL() {
  if (!lists_) return;
  if (lightPending_) applyLighting();
  drawScene();
}

void Viewport::drawScene() {
  const Camera& c = session_.camera;
  const DisplaySettings& d = session_.display;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gluLookAt(12, 0, 0, 0, 0, 0, 0, 0, 1);  // screen right is +y, the view looks along -x
  // The horizontal pan also moves the scene along the line of sight.
  glTranslatef(-c.panHorizontal * c.zoom, c.panHorizontal * c.zoom, c.panVertical * c.zoom);
  glScalef(c.zoom, c.zoom, c.zoom);
  glRotatef(c.rotationX, 1, 0, 0);
  glRotatef(c.rotationY, 0, 1, 0);
  glRotatef(c.rotationZ, 0, 0, 1);
  glPushMatrix();
  const auto call = [this](ListId id) { glCallList(lists_ + static_cast<unsigned>(id)); };
  const bool light = moving_ && !fullAlways_;
  if (d.gridOn) call(ListId::Grid);
  if (session_.modelValues.groundPlaneShown) call(ListId::Ground);
  call(light && haveMovingModel_ ? ListId::LightModel : ListId::Model);
  if (d.showParticles) {
    if (light) {
      // A point as wide as a sphere at the centre of the scene.
      GLint view[4];
      glGetIntegerv(GL_VIEWPORT, view);
      const double pixelsPerUnit = view[3] / (2 * 12 * std::tan(5.0 * M_PI / 180));
      glPointSize(std::clamp(float(particleDiameter_ * c.zoom * pixelsPerUnit), 1.0f, 32.0f));
      glEnable(GL_POINT_SMOOTH);
      call(ListId::LightParticles);
      glDisable(GL_POINT_SMOOTH);
    } else {
      call(ListId::Particles);
    }
  }
  if (d.cutPlaneShown) call(ListId::CutPlane);
  glPopMatrix();
  glLoadIdentity();
}

template <class Emit>
void Viewport::compileList(ListId id, Emit&& draw) {
  if (!lists_) return;  // no context yet: its set-up builds every list
  makeCurrent();
  glNewList(lists_ + static_cast<unsigned>(id), GL_COMPILE);
  draw();
  glEndList();
}

void Viewport::compile(const scene::ModelList& list) {
  compileList(ListId::Model, [&] {
    emitTriangles(list.triangles);
    if (!plainLists_ && blackOutlines(list.loops))
      emitBlackOutlines(list.loops);
    else
      emitLoops(list.loops);
    emitLines(list.normals);
    emitFaultyEdges(list.faultyEdges);
  });
}

void Viewport::compileMoving(const scene::ModelList& list) {
  if (!lists_) return;
  compileList(ListId::LightModel, [&] {
    emitTriangles(list.triangles);
    emitLoops(list.loops);
  });
  haveMovingModel_ = true;
}

void Viewport::clearMoving() {
  haveMovingModel_ = false;
  clear(ListId::LightModel);
}

void Viewport::setCameraMoving(bool moving) {
  if (moving == moving_) return;
  moving_ = moving;
  update();
}

void Viewport::setFullPictureAlways(bool always) {
  fullAlways_ = always;
  update();
}

void Viewport::compile(const scene::ParticleList& list) {
  compileList(ListId::Particles, [&] {
    if (list.spheres.empty()) return;
    glPushMatrix();
    glShadeModel(GL_FLAT);
    ColorState color;
    for (const scene::Sphere& s : list.spheres) {
      color.set(s.color);
      glTranslatef(s.centre.x, s.centre.y, s.centre.z);
      gluSphere(asQuadric(quadric_), s.radius, scene::kSphereSlices, scene::kSphereStacks);
      glTranslatef(-s.centre.x, -s.centre.y, -s.centre.z);
    }
    glPopMatrix();
  });
  // While the camera moves: one round point per sphere, unlit, sized at each redraw.
  particleDiameter_ = list.spheres.empty() ? 0 : 2 * list.spheres.front().radius;
  compileList(ListId::LightParticles, [&] {
    if (list.spheres.empty()) return;
    glDisable(GL_LIGHTING);
    ColorState color;
    glBegin(GL_POINTS);
    for (const scene::Sphere& s : list.spheres) {
      color.set(s.color);
      vertex(s.centre);
    }
    glEnd();
    glEnable(GL_LIGHTING);
  });
}

void Viewport::compile(const scene::CutPlaneList& list) {
  compileList(ListId::CutPlane, [&] {
    if (list.quads.empty()) return;
    ColorState color;
    glBegin(GL_QUADS);
    for (const scene::Quad& q : list.quads) {
      color.set(q.color);
      normal(q.normal);
      for (const Vector3f& corner : q.corners) vertex(corner);
    }
    glEnd();
  });
}

void Viewport::compile(const scene::GridList& list) {
  compileList(ListId::Grid, [&] { emitLines(list.lines); });
}

void Viewport::compile(const scene::GroundList& list) {
  compileList(ListId::Ground, [&] { emitLines(list.lines); });
}

void Viewport::clear(ListId id) {
  compileList(id, [] {});
}

void Viewport::mouseMoveEvent(QMouseEvent* e) {
  const QPointF at = e->position();
  const unsigned buttons = mouseButtons(e->buttons());
  if (DragCamera(session_.camera, buttons, static_cast<float>(at.x()), static_cast<float>(at.y()),
                 session_.modelValues.unitStep)) {
    moving_ = buttons != kNoButton;
    update();
  }
}

void Viewport::mouseReleaseEvent(QMouseEvent* e) {
  // The camera stops with the last button: the full picture again.
  if (e->buttons() == Qt::NoButton) setCameraMoving(false);
  QOpenGLWidget::mouseReleaseEvent(e);
}

void Viewport::mouseDoubleClickEvent(QMouseEvent*) {
  DoubleClickCamera(session_.camera, session_.modelValues);
  update();
}

bool openGLAvailable() {
  QOpenGLContext context;
  context.setFormat(QSurfaceFormat::defaultFormat());
  return context.create();
}

QWidget* createViewport(Session& session, QWidget* parent) {
  if (openGLAvailable()) return new Viewport(session, parent);
  auto* standIn = new QWidget(parent);
  standIn->setObjectName("picGL");
  standIn->setAutoFillBackground(true);
  QPalette p = standIn->palette();
  p.setColor(QPalette::Window, QColor(128, 128, 128));
  standIn->setPalette(p);
  return standIn;
}

QImage Viewport::scenePicture() {
  QImage picture = grabFramebuffer();
  // The framebuffer's alpha means nothing on screen (the background clears to
  // alpha 0): read the colour as it is shown, opaque.
  switch (picture.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: picture.reinterpretAsFormat(QImage::Format_RGBX8888); break;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: picture.reinterpretAsFormat(QImage::Format_RGB32); break;
    default: break;
  }
  return picture.convertToFormat(QImage::Format_RGB32);
}

QImage viewportPicture(QWidget* viewport) {
  auto* gl = qobject_cast<Viewport*>(viewport);
  QImage picture = gl ? gl->scenePicture() : viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
  picture.setDevicePixelRatio(viewport->devicePixelRatioF());
  QPainter painter(&picture);
  for (QObject* child : viewport->children()) {
    auto* panel = qobject_cast<QWidget*>(child);
    if (panel && panel->isVisible()) panel->render(&painter, panel->pos());
  }
  return picture;
}

}  // namespace zpr::view
