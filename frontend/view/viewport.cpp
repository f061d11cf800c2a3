#include "view/viewport.h"

namespace zpr::view {

Viewport::Viewport(QWidget* parent) : QOpenGLWidget(parent) { setObjectName("picGL"); }

void Viewport::initializeGL() {
  initializeOpenGLFunctions();
  glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
  glClearDepthf(1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
}

void Viewport::resizeGL(int width, int height) { glViewport(0, 0, width, height); }

void Viewport::paintGL() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

}  // namespace zpr::view
