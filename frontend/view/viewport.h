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

}  // namespace zpr::view
