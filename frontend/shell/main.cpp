// zpr: the desktop wind tunnel's front end.
#include <QApplication>
#include <QSurfaceFormat>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "shell/launch.h"
#include "shell/main_window.h"
#include "shell/qt_ui.h"
#include "view/viewport.h"

int main(int argc, char** argv) {
  // Help and version need no display, and without one the toolkit would abort:
  // both are settled before it starts.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::string answer = zpr::AnswerWithoutWindow(args); !answer.empty()) return zpr::PrintAnswer(answer);
  if (const std::string missing = zpr::MissingDesktopSession(zpr::CurrentDisplayEnvironment(), args);
      !missing.empty()) {
    std::fputs(missing.c_str(), stderr);
    return 1;
  }

  // The viewport draws with OpenGL 1.1 display lists: its format is everyone's,
  // set before any widget exists.
  QSurfaceFormat::setDefaultFormat(zpr::view::viewportFormat());

  QApplication app(argc, argv);
  // Where QSettings keeps the program's preferences.
  QCoreApplication::setOrganizationName("Ventaris");
  QCoreApplication::setApplicationName("Zephyrion");
  // The desktop entry of the window: Wayland's app id, so that the desktop shows the
  // entry's name and icon for it (X11 matches the entry's StartupWMClass to the
  // window class, the application name above).
  QGuiApplication::setDesktopFileName(ZPR_APP_ID);
  // QApplication adopts the desktop locale; numbers in files, the log and typed
  // settings always use the point as decimal separator.
  std::setlocale(LC_NUMERIC, "C");

  // The command line and the program folder, before start-up reads the working folder.
  zpr::shell::Launch launch;
  if (std::optional<int> exitCode = zpr::shell::PrepareLaunch(argc, argv, launch)) return *exitCode;

  zpr::Session session;
  session.arrays.allocate();  // once, for the life of the program

  zpr::shell::MainWindow window(session);
  window.setStartupFollowUp([&] { zpr::shell::FinishLaunch(session, window.ui(), launch); });
  // Maximised and centred; the geometry also holds where no window manager maximises.
  window.showOnScreen();
  return app.exec();
}
