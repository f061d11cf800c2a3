// How the program was started and where it works: the command line, the program
// folder rule and the start-up report of folder and solver libraries.
//
// Started from a terminal, the program folder is the working folder. Started from
// the desktop's menu entry or a file manager (the entry's command line carries
// --desktop; its working folder is the home folder), it is a folder of its own,
// "Zephyrion" in the user's documents folder, created on first start with the data
// folders, the sample bodies and the guide.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/session.h"
#include "app/ui.h"

namespace zpr {

struct LaunchOptions {
  bool fromDesktop = false;          // --desktop
  std::filesystem::path modelFile;   // an STL file to load at start-up; empty for none
  bool showHelp = false;             // --help: print the usage and end
  bool showVersion = false;          // --version: print the version and end
  std::string error;                 // not understood; the usage follows it
};

// Reads the arguments after the program name (the toolkit's own already removed).
LaunchOptions ParseCommandLine(const std::vector<std::string>& args);
// The usage text printed for --help and after a command line that is not understood.
std::string CommandLineUsage();
// The line printed for --version.
std::string VersionLine();

// The answer to --help or --version standing before "--" among `args`, given
// before the toolkit starts because neither needs a display; the toolkit's own
// options may stand beside them. Empty when neither was asked for.
std::string AnswerWithoutWindow(const std::vector<std::string>& args);
// Writes `answer` on standard output. Returns the exit status: 1, with a message
// on standard error, when it could not be written (a full disk, /dev/full).
int PrintAnswer(const std::string& answer);

// What decides whether the toolkit can open a window.
struct DisplayEnvironment {
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string platform;        // QT_QPA_PLATFORM
};
DisplayEnvironment CurrentDisplayEnvironment();
// Empty when a window can open: a display server is named, or the toolkit's
// platform (QT_QPA_PLATFORM, or "-platform NAME" among `args`, which wins)
// needs none, such as offscreen. Otherwise the one line that says so, instead
// of the toolkit's abort.
std::string MissingDesktopSession(const DisplayEnvironment& env, const std::vector<std::string>& args);

// Where the user's folders are; the shell fills them from the desktop's standard paths.
struct UserFolders {
  std::filesystem::path working;    // the working folder at start-up
  std::filesystem::path documents;  // empty when the desktop has none
  std::filesystem::path data;       // the program's own data folder, the fallback
};

struct ProgramFolderChoice {
  std::filesystem::path folder;
  std::vector<std::string> log;  // what was created or copied, and what failed
};

inline constexpr const char* kProgramFolderName = "Zephyrion";

// The folder the program works in, prepared for use. From the desktop, a folder
// that does not exist yet is created with DAT, STP, STL, TST, the samples (from
// `installed`/samples) and the guide (`installed`/Guide.pdf); a missing guide is
// copied again on later starts. When the folder cannot be created the working
// folder serves, and the log says so.
ProgramFolderChoice ChooseProgramFolder(const LaunchOptions& options, const UserFolders& user,
                                        const std::filesystem::path& installed);

// Where the guide and the samples are installed beside a program in `binaryFolder`:
// binaryFolder/../share/zephyrion (the build tree has the same layout).
std::filesystem::path InstalledDataFolder(const std::filesystem::path& binaryFolder);

// The start-up report: the program folder, what preparing it did, and the file
// each solver library is loaded from (LocateSolverLibrary). One message per
// entry, for WriteLog.
std::vector<std::string> LaunchReport(const ProgramFolderChoice& choice);

}  // namespace zpr
