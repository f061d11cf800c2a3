// The command line, the program folder rule and the start-up report.
#include "app/launch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/settings.h"
#include "run/run.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolders[] = {"DAT", "STP", "STL", "TST"};

// An existing target is left as it is, so a file the user has changed survives. A failed copy
// becomes a log line and does not stop the caller.
void copyIfMissing(const fs::path& from, const fs::path& to, std::vector<std::string>& log) {
  std::error_code ec;
  if (fs::exists(to, ec)) return;
  if (fs::copy_file(from, to, ec) && !ec)
    log.push_back("Copied : " + to.string());
  else
    log.push_back("Could not copy " + from.string() + " : " + ec.message());
}

// A new program folder: the data folders, the samples in STL and the guide.
bool createProgramFolder(const fs::path& folder, const fs::path& installed, std::vector<std::string>& log) {
  std::error_code ec;
  for (const char* sub : kDataFolders) {
    // The first pass also creates the program folder itself, since create_directories makes
    // missing parents. A folder that already exists is no error.
    fs::create_directories(folder / sub, ec);
    if (ec) {
      log.push_back("Folder could not be created : " + (folder / sub).string() + " : " + ec.message());
      return false;
    }
  }
  log.push_back("Folder created : " + folder.string());
  const fs::path samples = installed / "samples";
  if (fs::is_directory(samples, ec)) {
    // Directory iteration has no defined order, so the paths are collected and sorted to make the
    // copies and their log lines come in a fixed order.
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(samples, ec))
      if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) copyIfMissing(f, folder / "STL" / f.filename(), log);
  } else {
    // Missing samples are only logged; the folder still counts as created.
    log.push_back("No sample bodies found in " + samples.string());
  }
  return true;
}

}  // namespace

// Reads the arguments from left to right and stops at the first error. After "--" everything is a
// file name, so "-- -wing.stl" loads "-wing.stl". A lone "-" also counts as a file name, and empty
// arguments are skipped.
LaunchOptions ParseCommandLine(const std::vector<std::string>& args) {
  LaunchOptions o;
  bool optionsEnded = false;
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--desktop") {
      o.fromDesktop = true;
    } else if (!optionsEnded && (a == "--help" || a == "-h")) {
      o.showHelp = true;
    } else if (!optionsEnded && a == "--version") {
      o.showVersion = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      o.error = "unknown option " + a;
    } else if (!o.modelFile.empty()) {
      o.error = "one STL file at most, not " + o.modelFile.string() + " and " + a;
    } else if (!a.empty()) {
      o.modelFile = a;
    }
    if (!o.error.empty()) break;
  }
  return o;
}

std::string CommandLineUsage() {
  return "usage: zpr [--desktop] [model.stl]\n"
         "       zpr --help | --version\n"
         "  model.stl   an STL model (ASCII or binary) loaded as with File > Load Model\n"
         "  --desktop   started from the desktop's menu: work in the folder \"Zephyrion\"\n"
         "              of the documents folder instead of the working folder\n"
         "  --          end of options: a model file whose name starts with a dash follows\n"
         "  -h, --help  show this help and exit (needs no display)\n"
         "  --version   show the version and exit (needs no display)\n"
         "The toolkit's own options are passed on to it, for example -platform NAME,\n"
         "-style NAME or -reverse. The window needs a desktop session (DISPLAY or\n"
         "WAYLAND_DISPLAY); zpr-run runs setup files without one.\n";
}

std::string VersionLine() { return std::string("zpr (Zephyrion) ") + ZPR_VERSION + "\n"; }

// The first match wins: "--version --help" gives the version line. Unknown options are passed over
// without an error, because the toolkit's own options may still be among the arguments.
std::string AnswerWithoutWindow(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return CommandLineUsage();
    if (a == "--version") return VersionLine();
  }
  return {};
}

// fputs may only fill the buffer, so a full disk can show up as late as the flush. ferror also
// catches a failure that fputs met earlier.
int PrintAnswer(const std::string& answer) {
  std::fputs(answer.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "zpr: cannot write the standard output: %s\n", std::strerror(errno));
  return 1;
}

DisplayEnvironment CurrentDisplayEnvironment() {
  // An unset variable and an empty one both give an empty string, so later tests need only
  // empty().
  const auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  return {value("DISPLAY"), value("WAYLAND_DISPLAY"), value("QT_QPA_PLATFORM")};
}

std::string MissingDesktopSession(const DisplayEnvironment& env, const std::vector<std::string>& args) {
  if (!env.display.empty() || !env.waylandDisplay.empty()) return {};
  std::string platform = env.platform;
  // The bound i + 1 leaves out a last "-platform" that has no value after it. When the option is
  // repeated, the last one wins.
  for (std::size_t i = 0; i + 1 < args.size() && args[i] != "--"; ++i)
    if (args[i] == "-platform" || args[i] == "--platform") platform = args[i + 1];
  // Platforms that draw into memory or straight onto the hardware; the list may
  // hold fallbacks ("wayland;xcb"), each with arguments after ':'.
  static constexpr const char* kNoServer[] = {"offscreen", "minimal", "minimalegl", "eglfs",
                                              "linuxfb",   "vnc",     "vkkhrdisplay"};
  // One matching entry anywhere in the list is enough. An empty list gives a single empty name,
  // which matches nothing, and the step past the end finishes the loop.
  for (std::size_t start = 0; start <= platform.size();) {
    std::size_t end = platform.find(';', start);
    if (end == std::string::npos) end = platform.size();
    // The next ':' may belong to a later entry or be absent, so min limits the name to its own
    // entry. In "wayland;vnc:size=800x600" the first ':' is at 11 but the entry ends at 7, giving
    // "wayland"; the second pass gives "vnc".
    const std::string name = platform.substr(start, std::min(platform.find(':', start), end) - start);
    if (std::find(std::begin(kNoServer), std::end(kNoServer), name) != std::end(kNoServer)) return {};
    start = end + 1;
  }
  return "zpr: the window needs a desktop session, and neither DISPLAY nor WAYLAND_DISPLAY is set "
         "(zpr-run runs setup files without one)\n";
}

// The choice starts as the working folder and changes only at the very end, so every early return
// hands back that folder with the log so far.
ProgramFolderChoice ChooseProgramFolder(const LaunchOptions& options, const UserFolders& user,
                                        const fs::path& installed) {
  ProgramFolderChoice c;
  c.folder = user.working;
  if (!options.fromDesktop) return c;

  const fs::path base = user.documents.empty() ? user.data : user.documents;
  if (base.empty()) {
    c.log.push_back("No documents folder: the working folder serves.");
    return c;
  }
  const fs::path own = base / kProgramFolderName;
  std::error_code ec;
  // Creation runs only when the folder does not exist, so samples the user deletes later do not
  // come back.
  if (!fs::exists(own, ec) && !createProgramFolder(own, installed, c.log)) {
    c.log.push_back("The working folder serves.");
    return c;
  }
  // A plain file may already have this name; it is left alone.
  if (!fs::is_directory(own, ec)) {
    c.log.push_back("Not a folder : " + own.string() + " : the working folder serves.");
    return c;
  }
  // The guide belongs to the program: put it back when it is missing.
  copyIfMissing(installed / "Guide.pdf", own / "Guide.pdf", c.log);
  c.folder = own;
  return c;
}

// "/opt/zpr/bin" gives "/opt/zpr/share/zephyrion". The path must not end in a slash, since
// parent_path would then only drop the slash and keep "bin".
fs::path InstalledDataFolder(const fs::path& binaryFolder) {
  return (binaryFolder.parent_path() / "share" / "zephyrion").lexically_normal();
}

// The preparation log comes first, then the folder. Both libraries share one entry, separated by
// kCR, so they appear as a single message.
std::vector<std::string> LaunchReport(const ProgramFolderChoice& choice) {
  std::vector<std::string> lines = choice.log;
  lines.push_back("Program Folder : " + choice.folder.string());
  std::string libraries = "Solver Libraries :";
  for (const char* name : {settings::kCpuLibrary, settings::kGpuLibrary}) {
    const fs::path file = LocateSolverLibrary(name);
    libraries += kCR + std::string(name) + " : " + (file.empty() ? std::string("not found") : file.string());
  }
  lines.push_back(libraries);
  return lines;
}

}  // namespace zpr
