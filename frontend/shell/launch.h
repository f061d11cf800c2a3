// The program's start as a desktop program: the command line, the program folder
// taken from the desktop's standard paths, and what follows the window's start-up.
#pragma once

#include <optional>

#include "app/launch.h"

namespace zpr::shell {

struct Launch {
  LaunchOptions options;
  ProgramFolderChoice folder;
};

// Reads the arguments QApplication left, chooses and prepares the program folder
// and makes it the working folder. Returns an exit code when the program is to
// end at once (--help, or a command line it does not understand).
std::optional<int> PrepareLaunch(int argc, char** argv, Launch& launch);

// After the window's start-up: the folder and library report into the log (and
// onto standard error), then the model given on the command line, loaded as
// Load Model would with its format read from the file.
void FinishLaunch(Session& s, Ui& ui, const Launch& launch);

}  // namespace zpr::shell
