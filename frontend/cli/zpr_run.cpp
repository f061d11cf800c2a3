// zpr-run: setup files run as batch items without a window, for sweeps on a
// workstation, a Slurm cluster or several machines. The item is the window's
// batch item (files/batch_item.h): the same test files, the same table rows.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/session.h"
#include "files/batch_item.h"
#include "files/batch_table.h"
#include "files/flow_export.h"
#include "files/setup_format.h"
#include "model/file_io.h"
#include "run/run.h"
#include "run/run_loop.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0, kExitGivenUp = 1, kExitUsage = 2;
constexpr const char* kRowExtension = ".row";

const char* const kUsage =
    "Usage: zpr-run [OPTION]... SETUP.stp...\n"
    "       zpr-run --collect DIR\n"
    "Run each setup file as one batch item: read it, mesh the model, run the test\n"
    "to its stop time (an unstable run is repeated one stability higher, up to\n"
    "High), write NAME.tst, then the table BatchData.txt with one row per item in\n"
    "the order given.\n"
    "\n"
    "  --processor P   cpu1 (one core), cpu (all cores, the default) or gpu\n"
    "  --out DIR       folder of the test files and the table (default: ./DAT)\n"
    "  --rows-only     write each item's row to NAME.row beside its test file\n"
    "                  instead of a table (for runs spread over several machines)\n"
    "  --collect DIR   merge every *.row of DIR, in name order, into DIR/BatchData.txt\n"
    "  --export-flow   also write each finished test's flow for ParaView beside its\n"
    "                  test file: NAME.vtm with NAME_fine.vti, NAME_coarse.vti and\n"
    "                  NAME_surface.vtp (about 1.2 GB per test)\n"
    "  --quiet         print nothing but errors\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when every item finished, 1 when some were given up (unreadable\n"
    "setup, unstable on High, a failed GPU call, a file that could not be written;\n"
    "the last line on standard error counts them), 2 for bad usage.\n"
    "One run holds about 2 GB of flow arrays; --processor cpu uses every core.\n";

std::atomic<bool> gInterrupted{false};
void onSignal(int) { gInterrupted = true; }

struct Options {
  Processor processor = Processor::MultiCore;
  fs::path out = "DAT";
  bool rowsOnly = false, quiet = false, exportFlow = false;
  std::vector<fs::path> setups;
  std::optional<fs::path> collect;
};

int usageError(const std::string& what) {
  std::fprintf(stderr, "zpr-run: %s\nTry 'zpr-run --help' for more information.\n", what.c_str());
  return kExitUsage;
}

// Progress of one run: a line rewritten in place on a terminal, one plain line
// per refresh in a log file or a scheduler's output.
class Progress {
 public:
  Progress(bool quiet) : quiet_(quiet), terminal_(::isatty(STDOUT_FILENO) == 1) {}
  void start(const std::string& name, const Session& s) {
    name_ = name;
    s_ = &s;
    begin_ = lastShown_ = Clock::now();
    runTime0_ = s.settings.runTime;
    shownOnLine_ = false;
  }
  void update(bool refresh) {
    if (quiet_ || s_ == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (terminal_) {
      if (!refresh && now - lastShown_ < std::chrono::milliseconds(250)) return;
      std::printf("\r%s\033[K", line(now).c_str());
      shownOnLine_ = true;
    } else {
      if (!refresh) return;
      std::printf("%s\n", line(now).c_str());
    }
    lastShown_ = now;
    std::fflush(stdout);
  }
  // Ends the line rewritten in place before any other output.
  void endLine() {
    if (shownOnLine_) std::printf("\n");
    shownOnLine_ = false;
    std::fflush(stdout);
  }

 private:
  std::string line(Clock::time_point now) const {
    const TunnelSettings& t = s_->settings;
    const double seconds = std::chrono::duration<double>(now - begin_).count();
    const double done = t.runTime - runTime0_;
    const double steps = s_->run.solverTimeStep > 0 ? done / s_->run.solverTimeStep : 0;
    std::string text = name_ + ": run time " + fmt::fixed(double(t.runTime), 6) + " of " +
                       fmt::fixed(double(t.stopTime), 6) + " s";
    if (seconds > 0 && done > 0) {
      const double left = std::max(0.0, (t.stopTime - t.runTime) * seconds / done);
      text += ", " + fmt::fixed(steps / seconds, 2) + " steps/s, " + fmt::integer(long(std::lround(left))) + " s left";
    }
    return text;
  }

  bool quiet_, terminal_, shownOnLine_ = false;
  std::string name_;
  const Session* s_ = nullptr;
  Clock::time_point begin_, lastShown_;
  float runTime0_ = 0;
};

// The run of an item: progress on standard output, errors on standard error
// (the run goes on after them, as in the window's batch), a signal ends it.
class CliRunObserver : public RunObserver {
 public:
  CliRunObserver(Progress& progress, std::string& problem) : progress_(progress), problem_(problem) {}
  void beforeCall() override { progress_.update(false); }
  void refreshed(bool, bool final) override {
    if (!final) progress_.update(true);
  }
  bool stopRequested() override { return gInterrupted; }
  bool continueAfter(const Failure& f) override {
    progress_.endLine();
    std::fprintf(stderr, "zpr-run: %s (error #%d); the run goes on\n", f.description.c_str(), f.number);
    return true;
  }
  void failed(const Failure& f) override {
    if (!f.unstable()) problem_ = f.description + " (error #" + std::to_string(f.number) + ")";
  }

 private:
  Progress& progress_;
  std::string& problem_;
};

// What the command line shows of an item: its progress and why it was given up.
class CliItemObserver : public BatchItemObserver {
 public:
  CliItemObserver(const Session& s, Progress& progress, std::string name)
      : s_(s), progress_(progress), name_(std::move(name)), run_(progress, problem) {}
  std::string problem;     // why the item was given up

  void log(const std::string& line) override {
    // The read's own complaint is the reason an item was skipped.
    if (line.rfind("Setup file invalid.", 0) == 0) readError_ = line;
  }
  void runStarting() override { progress_.start(name_, s_); }
  void runEnded() override { progress_.endLine(); }
  void writeFailed(WriteKind, const fs::path& file, int number) override {
    problem = file.string() + " could not be written: " + fileErrorReason(number);
  }
  RunObserver& runObserver() override { return run_; }
  const std::string& readError() const { return readError_; }

 private:
  const Session& s_;
  Progress& progress_;
  std::string name_, readError_;
  CliRunObserver run_;
};

// The reason a setup file cannot be read, found before its item runs, so the
// message names the cause rather than only a number.
std::string unreadableReason(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return "no such file";
  if (!fs::is_regular_file(file, ec)) return "not a file";
  if (::access(file.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

// The window takes a file into a batch only after testing its header; the same
// test here, so that a test file or a setup of another version is refused by
// name instead of being read as something it is not.
std::string refusedSetup(const fs::path& file) {
  if (std::string reason = unreadableReason(file); !reason.empty()) return "cannot read the setup: " + reason;
  unsigned char header[kHeaderBytes] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), kHeaderBytes);
  switch (checkFileHeader(header, std::size_t(in.gcount()), "stp")) {
    case HeaderVerdict::Accepted: return {};
    case HeaderVerdict::WrongKind: return "not a setup file";
    case HeaderVerdict::OldVersion: return "a setup file of an older version; load and save it in the window first";
    case HeaderVerdict::OtherEdition: return "a setup file of another edition (tunnel resolution other than 250)";
    case HeaderVerdict::Truncated: return "damaged setup file (it ends inside its header)";
  }
  return "not a setup file";
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FileError(err::kFileNotFound);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw FileError(err::kDeviceIo);
  return text;
}

std::string headerRows() {
  std::array<std::string, kBatchColumnCount> names, units;
  for (int i = 0; i < kBatchColumnCount; ++i) {
    names[i] = kBatchColumns[i].name;
    units[i] = kBatchColumns[i].unit;
  }
  return BatchTableLine(names) + BatchTableLine(units);
}

// --collect: the rows written by --rows-only runs, in name order, as one table.
int collect(const fs::path& dir, bool quiet) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "zpr-run: %s: not a folder\n", dir.c_str());
    return kExitGivenUp;
  }
  std::vector<fs::path> rows;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == kRowExtension) rows.push_back(entry.path());
  std::sort(rows.begin(), rows.end());
  std::string table = headerRows();
  for (const fs::path& row : rows) {
    try {
      table += readAll(row);
    } catch (const FileError& e) {
      std::fprintf(stderr, "zpr-run: %s: %s\n", row.c_str(), fileErrorReason(e.number).c_str());
      return kExitGivenUp;
    }
  }
  const fs::path target = dir / kBatchTableFile;
  try {
    AtomicFile out(target.string());
    out.write(table);
    out.commit();
  } catch (const FileError& e) {
    std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", target.c_str(), fileErrorReason(e.number).c_str());
    return kExitGivenUp;
  }
  if (!quiet) std::printf("%s: %zu rows\n", target.c_str(), rows.size());
  return kExitDone;
}

// The reason an item ended without its outputs, or empty when it finished.
std::string itemProblem(BatchItemEnd end, const CliItemObserver& observer, const fs::path& setup) {
  switch (end) {
    case BatchItemEnd::Finished: return {};
    case BatchItemEnd::NotWritten: return observer.problem;
    case BatchItemEnd::Unstable: return "the computation was unstable on Low, Medium and High stability";
    case BatchItemEnd::Skipped: {
      const std::string reason = unreadableReason(setup);
      return "cannot read the setup: " + (reason.empty() ? "damaged or not a setup file" : reason) + " (" +
             observer.readError() + ")";
    }
    case BatchItemEnd::Failed: return observer.problem.empty() ? "the run failed" : observer.problem;
    case BatchItemEnd::Stopped: return "interrupted";
  }
  return "unknown";
}

// The flow of a finished item for ParaView, beside its test file; the reason
// when it could not be written.
std::string exportFlow(const Session& s, const fs::path& testFile, bool quiet) {
  const fs::path base = fs::path(testFile).replace_extension();
  try {
    const FlowExportFiles files = ExportFlow(s, base.string());
    if (!quiet) std::printf("%s: flow exported\n", files.multiblock.c_str());
    return {};
  } catch (const std::exception& e) {
    return "the flow could not be exported: " + fileErrorReason(failureOf(e).number);
  }
}

int runSetups(const Options& o) {
  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (!fs::is_directory(o.out, ec)) {
    std::fprintf(stderr, "zpr-run: %s: cannot create the output folder\n", o.out.c_str());
    return kExitGivenUp;
  }
  // The table is started before any run, so an output folder that cannot be
  // written is found at once rather than after hours of runs.
  BatchTable table(o.out / kBatchTableFile);
  if (!o.rowsOnly) {
    try {
      table.AppendBatchData(0);
    } catch (const FileError& e) {
      std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", table.file().c_str(), fileErrorReason(e.number).c_str());
      return kExitGivenUp;
    }
  } else if (::access(o.out.c_str(), W_OK) != 0) {
    std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", o.out.c_str(), std::strerror(errno));
    return kExitGivenUp;
  }

  Session s;
  s.arrays.allocate();
  FillColorTable(s.colors);  // as the window at its start: test files hold the facets' flow colours
  const SolverBinding solvers = DefaultSolverBinding();
  Progress progress(o.quiet);
  int given = 0, index = 1;
  for (const fs::path& setup : o.setups) {
    if (gInterrupted) break;
    const std::string name = setup.filename().string();
    if (!o.quiet) std::printf("[%d/%zu] %s\n", index, o.setups.size(), setup.c_str());
    std::fflush(stdout);
    if (const std::string refused = refusedSetup(setup); !refused.empty()) {
      ++given;
      ++index;
      std::fprintf(stderr, "zpr-run: %s: %s\n", setup.c_str(), refused.c_str());
      continue;
    }
    s.settings.processor = o.processor;
    CliItemObserver observer(s, progress, name);
    const BatchItem item{setup, o.out, o.rowsOnly ? 1 : index};
    BatchItemEnd end;
    if (o.rowsOnly) {
      BatchTable rowFile(o.out / (setup.stem().string() + kRowExtension));
      end = RunBatchItem(s, item, rowFile, solvers, observer);
    } else {
      end = RunBatchItem(s, item, table, solvers, observer);
    }
    ++index;
    std::string problem = itemProblem(end, observer, setup);
    if (problem.empty() && o.exportFlow) problem = exportFlow(s, o.out / BatchTestName(name), o.quiet);
    if (!problem.empty()) {
      ++given;
      std::fprintf(stderr, "zpr-run: %s: %s\n", setup.c_str(), problem.c_str());
    } else if (!o.quiet) {
      std::printf("%s: finished, %s\n", name.c_str(), (o.out / BatchTestName(name)).c_str());
    }
    std::fflush(stdout);
  }
  if (gInterrupted) {
    std::fprintf(stderr, "zpr-run: interrupted\n");
    return kExitGivenUp;
  }
  if (given == 0) return kExitDone;
  // The count last, where a scheduler's log shows it without a search.
  std::fprintf(stderr, "zpr-run: %d of %zu setups given up\n", given, o.setups.size());
  return kExitGivenUp;
}

int run(int argc, char** argv) {
  Options o;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      o.setups.emplace_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (a == "--version") {
      std::printf("zpr-run (Zephyrion) %s\n", ZPR_RUN_VERSION);
      return kExitDone;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--rows-only") {
      o.rowsOnly = true;
    } else if (a == "--export-flow") {
      o.exportFlow = true;
    } else if (a == "--processor" || a == "--out" || a == "--collect") {
      const std::optional<std::string> v = value();
      if (!v || v->empty()) return usageError("option '" + a + "' needs a value");
      if (a == "--out") {
        o.out = *v;
      } else if (a == "--collect") {
        o.collect = fs::path(*v);
      } else if (*v == "cpu1") {
        o.processor = Processor::SingleCore;
      } else if (*v == "cpu") {
        o.processor = Processor::MultiCore;
      } else if (*v == "gpu") {
        o.processor = Processor::Gpu;
      } else {
        return usageError("unknown processor '" + *v + "' (cpu1, cpu or gpu)");
      }
    } else {
      return usageError("unknown option '" + a + "'");
    }
  }
  if (o.collect) {
    if (!o.setups.empty()) return usageError("--collect takes no setup files");
    return collect(*o.collect, o.quiet);
  }
  if (o.setups.empty()) return usageError("no setup file given");

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  try {
    return runSetups(o);
  } catch (const std::exception& e) {
    const Failure f = failureOf(e);
    std::fprintf(stderr, "zpr-run: %s (error #%d)\n", f.description.c_str(), f.number);
    return kExitGivenUp;
  }
}

}  // namespace
}  // namespace zpr

int main(int argc, char** argv) { return zpr::run(argc, argv); }
