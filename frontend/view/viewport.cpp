#include "view/viewport.h"

#include <QOpenGLContext>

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

bool openGLAvailable() {
  QOpenGLContext context;
  return context.create();
}

QWidget* createViewport(QWidget* parent) {
  if (openGLAvailable()) return new Viewport(parent);
  auto* stand_in = new QWidget(parent);
  stand_in->setObjectName("picGL");
  stand_in->setAutoFillBackground(true);
  QPalette p = stand_in->palette();
  p.setColor(QPalette::Window, QColor(128, 128, 128));
  stand_in->setPalette(p);
  return stand_in;
}

}  // namespace zpr::view
