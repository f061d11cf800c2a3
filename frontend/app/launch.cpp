// The command line, the program folder rule and the start-up report.
#include "app/launch.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <system_error>

#include "core/settings.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolders[] = {"DAT", "STP", "STL", "TST"};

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
    fs::create_directories(folder / sub, ec);
    if (ec) {
      log.push_back("Folder could not be created : " + (folder / sub).string() + " : " + ec.message());
      return false;
    }
  }
  log.push_back("Folder created : " + folder.string());
  const fs::path samples = installed / "samples";
  if (fs::is_directory(samples, ec)) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(samples, ec))
      if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) copyIfMissing(f, folder / "STL" / f.filename(), log);
  } else {
    log.push_back("No sample bodies found in " + samples.string());
  }
  return true;
}

}  // namespace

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
         "  model.stl   an STL model (ASCII or binary) loaded as with File > Load Model\n"
         "  --desktop   started from the desktop's menu: work in the folder \"Zephyrion\"\n"
         "              of the documents folder instead of the working folder\n";
}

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
  if (!fs::exists(own, ec) && !createProgramFolder(own, installed, c.log)) {
    c.log.push_back("The working folder serves.");
    return c;
  }
  if (!fs::is_directory(own, ec)) {
    c.log.push_back("Not a folder : " + own.string() + " : the working folder serves.");
    return c;
  }
  // The guide belongs to the program: put it back when it is missing.
  copyIfMissing(installed / "Guide.pdf", own / "Guide.pdf", c.log);
  c.folder = own;
  return c;
}

fs::path InstalledDataFolder(const fs::path& binaryFolder) {
  return (binaryFolder.parent_path() / "share" / "zephyrion").lexically_normal();
}

fs::path LocateSolverLibrary(const char* name) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  void* handle = nullptr;
  if (!ec && fs::exists(exe.parent_path() / name, ec))
    handle = dlopen((exe.parent_path() / name).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return {};
  fs::path file;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = fs::weakly_canonical(map->l_name, ec);
  dlclose(handle);
  return file;
}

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
