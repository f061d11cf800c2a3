// The viewport picGL: an OpenGL surface of the main window. For now it only
// clears to the mid-grey background; the scene is replayed here later.
#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace zpr::view {

class Viewport : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT
 public:
  explicit Viewport(QWidget* parent = nullptr);

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
};

// True when the platform can create an OpenGL context at all.
bool openGLAvailable();

// The viewport picGL; where no OpenGL context can be had (a platform without
// OpenGL), a plain widget of the same grey stands in, so the window still works.
QWidget* createViewport(QWidget* parent);

}  // namespace zpr::view
