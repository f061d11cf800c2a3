/*
 * Settles the options and the working folder before start-up, then reports on them and loads the
 * requested model once a session exists. PrepareLaunch fills the Launch that FinishLaunch reads,
 * so it must run first. It returns a number when the launch ends there, after a bad command line,
 * help or version, and nothing when start-up should go on.
 */
#include "shell/launch.h"

#include <QStandardPaths>

#include <cstdio>
#include <system_error>

#include "app/app.h"
#include "app/model_commands.h"

namespace zpr::shell {

namespace fs = std::filesystem;

namespace {

fs::path standardFolder(QStandardPaths::StandardLocation location) {
  return fs::path(QStandardPaths::writableLocation(location).toStdString());
}

// The folder of the running program, empty when it cannot be read.
fs::path binaryFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

std::optional<int> PrepareLaunch(int argc, char** argv, Launch& launch) {
  std::vector<std::string> args(argv + 1, argv + argc);
  launch.options = ParseCommandLine(args);
  if (!launch.options.error.empty()) {
    std::fprintf(stderr, "zpr: %s\n%s", launch.options.error.c_str(), CommandLineUsage().c_str());
    return 2;
  }
  if (launch.options.showHelp) return PrintAnswer(CommandLineUsage());
  if (launch.options.showVersion) return PrintAnswer(VersionLine());

  std::error_code ec;
  UserFolders user;
  user.working = fs::current_path(ec);
  user.documents = standardFolder(QStandardPaths::DocumentsLocation);
  user.data = standardFolder(QStandardPaths::GenericDataLocation);
  // A relative model path means the folder the program was started in.
  if (!launch.options.modelFile.empty()) launch.options.modelFile = fs::absolute(launch.options.modelFile, ec);

  launch.folder = ChooseProgramFolder(launch.options, user, InstalledDataFolder(binaryFolder()));
  // Start-up takes the working folder as the program folder.
  if (launch.folder.folder != user.working) {
    fs::current_path(launch.folder.folder, ec);
    // When the chosen folder cannot be entered, the process stays where it was, so the launch
    // falls back to that folder and the reason joins the report.
    if (ec) {
      launch.folder.log.push_back("Cannot work in " + launch.folder.folder.string() + " : " + ec.message());
      launch.folder.folder = user.working;
    }
  }
  return std::nullopt;
}

void FinishLaunch(Session& s, Ui& ui, const Launch& launch) {
  for (const std::string& line : LaunchReport(launch.folder)) {
    WriteLog(s, ui, line);
    std::string shown = line;
    // Only the copy for stderr gets line feeds; the log receives the line unchanged.
    for (char& c : shown)
      if (c == kCR) c = '\n';
    std::fprintf(stderr, "zpr: %s\n", shown.c_str());
  }
  std::fflush(stderr);
  // The model is loaded only while the session is still empty.
  if (!launch.options.modelFile.empty() && s.uiState == UiState::Empty)
    LoadModelFileDetected(s, ui, launch.options.modelFile.string());
}

}  // namespace zpr::shell
