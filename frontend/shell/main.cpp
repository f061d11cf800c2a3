// zpr: the desktop wind tunnel's front end.
#include <QApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <clocale>

#include "core/session.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  // The viewport draws with OpenGL 1.1 display lists: a compatibility context
  // with a depth buffer, requested before any widget exists.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);

  QApplication app(argc, argv);
  // QApplication adopts the desktop locale; numbers in files, the log and typed
  // settings always use the point as decimal separator.
  std::setlocale(LC_NUMERIC, "C");

  zpr::Session session;
  session.arrays.allocate();  // once, for the life of the program

  zpr::shell::MainWindow window(session);
  // Maximised and centred; the geometry also holds where no window manager maximises.
  if (QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  return app.exec();
}
