// zpr-run: setup files run as batch items without a window, for sweeps on a
// workstation, a Slurm cluster or several machines. The item is the window's
// batch item (files/batch_item.h): the same test files, the same table rows.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/format.h"
#include "core/session.h"
#include "core/setting_rules.h"
#include "core/tunnel.h"
#include "run/time_step.h"
#include "files/batch_item.h"
#include "files/batch_resume.h"
#include "files/batch_table.h"
#include "files/checkpoint.h"
#include "files/flow_export.h"
#include "files/loaded_file.h"
#include "files/setup_format.h"
#include "files/setup_sweep.h"
#include "model/file_io.h"
#include "model/model_file.h"
#include "model/model.h"
#include "model/model_check.h"
#include "model/stl_file.h"
#include "model/units.h"
#include "run/run.h"
#include "run/convergence.h"
#include "run/run_loop.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0, kExitGivenUp = 1, kExitUsage = 2;
constexpr const char* kRowExtension = ".row";
// The item's CSV row beside its table row (--rows-only), for --collect to merge.
constexpr const char* kCsvRowExtension = ".csvrow";

const char* const kUsage =
    "Usage: zpr-run [OPTION]... SETUP.stp|MODEL...\n"
    "       zpr-run --collect DIR\n"
    "Run each setup file as one batch item: read it, mesh the model, run the test\n"
    "to its stop time (an unstable run is repeated one stability higher, up to\n"
    "High), write NAME.tst, then the table BatchData.txt with one row per item in\n"
    "the order given. Every setup file is read before anything is written: one\n"
    "that cannot be read ends zpr-run with the output folder untouched.\n"
    "A model file (STL, OBJ, PLY, OFF, 3MF, glTF, STEP, IGES; a STEP file named\n"
    ".stp is told from a setup by its contents) is first made a setup, as the\n"
    "window's Load Model, Dimensions & Units, Refine Surface and Save Setup\n"
    "do: the window's settings at its start, the advised Stop Time and\n"
    "Time Step, into DIR/setups/NAME.stp (or the --write-setups folder).\n"
    "With --vary, each setup is first written once per combination of the values\n"
    "(the first --vary varies slowest) as NAME_VAR1VALUE_VAR2VALUE.stp, e.g.\n"
    "base_mach1.2_pitch-2.stp, into DIR/setups (or only into the --write-setups\n"
    "folder), and those setups are run.\n"
    "While an item runs, its state goes every --checkpoint minutes (at the next\n"
    "refresh) into NAME.checkpoint.tst beside its test file; SIGTERM or SIGINT\n"
    "ends the running item at its next refresh with a checkpoint written (a\n"
    "second SIGINT at once, keeping the last one), and --resume goes on from it.\n";
const char* const kFooter =
    "An option's value follows it as the next argument or after '=' (--out=DIR).\n"
    "--vary VAR=VALUES: VALUES is a list a,b,c or a range start:stop:step (stop\n"
    "included when a whole number of steps lands on it). VAR, in the units of the\n"
    "window: mach; pressure (static, hPa); temperature (static, K); roll, pitch,\n"
    "yaw (whole degrees, -50 to 50: the model is turned from its position in the\n"
    "setup, as by the Attitude Angles dialog, and meshed anew); stability (Low,\n"
    "Medium, High or 1 to 3); stop (stop time, s); order (1 or 2, as --order);\n"
    "steady (0 time-accurate or 1 steady, as --steady).\n"
    "A mach, pressure, temperature or stop outside the range the window's box\n"
    "accepts is refused, the range named. Other settings, the Time Step\n"
    "included, stay as the setup has them.\n"
    "Exit status: 0 when every item finished, 1 when some were given up (unreadable\n"
    "setup, unstable on High, a failed GPU call, a file that could not be written;\n"
    "the last line on standard error counts them), 2 for bad usage, 130 after\n"
    "SIGINT (Ctrl+C) and 143 after SIGTERM.\n"
    "One run holds about 2 GB of flow arrays; --processor cpu uses every core.\n"
    "A checkpoint is one test file (0.64 GB and 76 bytes a facet) for the one\n"
    "running item; it is removed once the item's test file and row are written.\n"
    "A checkpoint that cannot be written is reported and the run goes on.";

// The help as the options are declared, so that it lists each one the parser
// accepts: the usage above, then "  -q, --quiet   description" rows.
class HelpFormat : public CLI::Formatter {
 public:
  HelpFormat() { column_width(18); }
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  // The hidden group of the setup files leaves an empty line of its own.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
    if (const std::size_t at = text.find("\n\n\n"); at != std::string::npos) text.erase(at, 1);
    return text;
  }
  std::string make_option_name(const CLI::Option* opt, bool) const override {
    std::string names;
    for (const std::string& n : opt->get_snames()) names += (names.empty() ? "-" : ", -") + n;
    for (const std::string& n : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + n;
    return names;
  }
};

// The first SIGINT or SIGTERM; and whether a SIGINT followed a signal (Ctrl+C
// pressed again: stop at once). A repeated SIGTERM still waits for the
// checkpoint: a scheduler and the task script around zpr-run may both pass one on.
std::atomic<int> gSignal{0};
std::atomic<bool> gStopAtOnce{false};
void onSignal(int number) {
  int none = 0;
  if (!gSignal.compare_exchange_strong(none, number) && number == SIGINT) gStopAtOnce = true;
}

struct Options {
  Processor processor = Processor::MultiCore;
  SchemeOverride scheme;  // --order, --steady: every setup runs with them; else with its own
  fs::path out = "DAT";
  bool rowsOnly = false, quiet = false, exportFlow = false;
  std::vector<fs::path> setups;
  std::optional<fs::path> collect;
  std::vector<SweepAxis> axes;            // --vary, in the order given
  std::optional<fs::path> writeSetups;    // write the varied setups there, run nothing
  std::optional<SettleSettings> settle;   // --until-settled
  std::chrono::duration<double> checkpointEvery{600};  // --checkpoint, in s; 0: only on a signal
  bool resume = false;
  bool repair = false;  // --repair
  std::optional<double> unitMetres;  // --unit: metres per coordinate unit of the model files
  bool plot = false;     // --plot: BatchData.png once the table is written
  std::string plotX;     // --plot-x: the variable along the picture's x axis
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
  // A line of the run's log, "NAME: line", below the progress.
  void note(const std::string& text) {
    if (quiet_) return;
    endLine();
    std::printf("%s: %s\n", name_.c_str(), text.c_str());
    std::fflush(stdout);
  }
  // The item runs steady (its history lines carry the residuals).
  bool steady() const { return s_ && s_->settings.scheme.steady; }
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
    // A steady test counts cycles, one per solver step of its run time.
    const bool steady = t.scheme.steady && s_->run.solverTimeStep > 0;
    std::string text =
        steady ? name_ + ": cycle " + fmt::integer(SteadyCycles(*s_)) + " of at most " +
                     fmt::integer(SteadyMostCycles(*s_))
               : name_ + ": run time " + fmt::fixed(double(t.runTime), 6) + " of " + fmt::fixed(double(t.stopTime), 6) +
                     " s";
    if (seconds > 0 && done > 0) {
      text += ", " + fmt::fixed(steps / seconds, 2) + (steady ? " cycles/s" : " steps/s");
      // A steady test ends when its forces settle, long before its bound.
      const double left = std::max(0.0, (t.stopTime - t.runTime) * seconds / done);
      if (!steady) text += ", " + fmt::integer(long(std::lround(left))) + " s left";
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
  // `settleStop`: the history lines are shown (a steady test shows them always:
  // they carry its residuals).
  CliRunObserver(Progress& progress, std::string& problem, bool settleStop)
      : progress_(progress), problem_(problem), settleStop_(settleStop) {}
  // A signal before the run started ends it at the first check: it has
  // nothing worth a checkpoint yet.
  void started() override {
    stopAtOnce_ = gSignal != 0;
    stopNow_ = false;
  }
  bool stoppingAtOnce() const { return stopAtOnce_; }
  // The checkpoint a signal asked for is written (or could not be): the run ends.
  void stopNow() { stopNow_ = true; }
  void beforeCall() override { progress_.update(false); }
  void refreshed(bool, bool final) override {
    if (!final) progress_.update(true);
  }
  // The lift-to-drag history with the force change, as the window logs it
  // while its stop when settled is on; the settled line comes this way too.
  void historyLine(const std::string& line) override {
    if (settleStop_ || progress_.steady()) progress_.note(line);
  }
  bool stopRequested() override { return stopAtOnce_ || stopNow_ || gStopAtOnce; }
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
  bool settleStop_;
  bool stopAtOnce_ = false, stopNow_ = false;
};

// What the command line shows of an item: its progress and why it was given up.
class CliItemObserver : public BatchItemObserver {
 public:
  CliItemObserver(Session& s, Progress& progress, std::string name)
      : s_(s), progress_(progress), name_(std::move(name)), run_(progress, problem, s.settle.stopWhenSettled) {}
  std::string problem;     // why the item was given up

  void log(const std::string& line) override {
    // The read's own complaint is the reason an item was skipped.
    if (line.rfind("Setup file invalid.", 0) == 0) readError_ = line;
    // What a steady test counts and when it refreshes.
    if (line.rfind(std::string(ChoiceOf(SchemeChoiceId::Steady).logLabel) + " : ", 0) == 0) progress_.note(line);
    // Without this line the progress of the run again one stability higher
    // would start from 0 s unexplained.
    if (line.rfind("Unstable computation on ", 0) == 0) {
      const int next = s_.settings.stability + 1;
      std::string text = line;
      if (next <= static_cast<int>(Stability::High)) {
        text += " Running it again on ";
        text += StabilityName(next);
        text += " Stability.";
      }
      progress_.note(text);
    }
  }
  void timeStepShortened(float step) override {
    if (shortened_) return;
    shortened_ = true;
    progress_.start(name_, s_);
    progress_.note(TimeStepShortenedLine(step));
  }
  void runStarting() override { progress_.start(name_, s_); }
  // The model check's lines once per item (a retry checks again): the counts
  // among the progress, each warning on standard error.
  void modelChecked(const std::vector<std::string>& lines) override {
    if (lines.empty() || std::find(checked_.begin(), checked_.end(), lines.front()) != checked_.end()) return;
    checked_.push_back(lines.front());
    progress_.start(name_, s_);
    for (const std::string& line : lines) {
      if (line.rfind("Warning: ", 0) == 0) {
        progress_.endLine();
        std::fprintf(stderr, "zpr-run: %s: %s\n", name_.c_str(), line.c_str());
      } else {
        progress_.note(line);
      }
    }
  }
  void meshed(const MeshReport& report) override {
    const std::string warning = MeshVolumeWarning(report, EnclosedVolume(s_.model), gridUnitMetres(s_.modelValues));
    if (warning.empty() || meshWarned_) return;
    meshWarned_ = true;
    progress_.endLine();
    std::fprintf(stderr, "zpr-run: %s: Warning: %s\n", name_.c_str(), warning.c_str());
  }
  void runEnded() override { progress_.endLine(); }
  void writeFailed(WriteKind kind, const fs::path& file, int number) override {
    const std::string line = file.string() + " could not be written: " + fileErrorReason(number);
    // The item goes on without its history, so that one is only reported.
    if (kind == WriteKind::History) {
      std::fprintf(stderr, "zpr-run: %s\n", line.c_str());
      return;
    }
    problem = line;
  }
  bool checkpointWanted() override { return gSignal != 0 && !run_.stoppingAtOnce(); }
  void checkpointed(const fs::path& file, float runTime, int number) override {
    if (number == 0) {
      lastCheckpoint_ = CheckpointWrittenLine(runTime, file);
      progress_.note(lastCheckpoint_);
    } else {
      progress_.endLine();
      std::fprintf(stderr, "zpr-run: %s\n", CheckpointFailedLine(file, number).c_str());
    }
    if (gSignal != 0) run_.stopNow();
  }
  void resumed(const fs::path& file, float runTime) override { progress_.note(ResumedLine(file, runTime)); }
  void checkpointIgnored(const fs::path& file, const std::string& why) override {
    progress_.endLine();
    std::fprintf(stderr, "zpr-run: %s: not continued (%s); the item runs from its setup\n", file.c_str(),
                 why.c_str());
  }
  RunObserver& runObserver() override { return run_; }
  const std::string& readError() const { return readError_; }
  // "Checkpoint at run time ...: FILE" of the last one written, or empty.
  const std::string& lastCheckpoint() const { return lastCheckpoint_; }

 private:
  Session& s_;
  Progress& progress_;
  std::string name_, readError_, lastCheckpoint_;
  bool shortened_ = false;  // said once per item, not at each retry
  bool meshWarned_ = false;
  std::vector<std::string> checked_;  // the count lines said for this item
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
  const HeaderVerdict verdict = checkFileHeader(header, std::size_t(in.gcount()), "stp");
  switch (verdict) {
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

// The files of `dir` ending in `extension`, in name order.
std::vector<fs::path> filesOf(const fs::path& dir, const char* extension) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// `header`, then every file of `rows` read in turn, written to `target`; false
// after saying why on standard error.
bool mergeRows(const std::string& header, const std::vector<fs::path>& rows, const fs::path& target) {
  std::string table = header;
  for (const fs::path& row : rows) {
    try {
      table += readAll(row);
    } catch (const FileError& e) {
      std::fprintf(stderr, "zpr-run: %s: %s\n", row.c_str(), fileErrorReason(e.number).c_str());
      return false;
    }
  }
  try {
    AtomicFile out(target.string());
    out.write(table);
    out.commit();
  } catch (const FileError& e) {
    std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", target.c_str(), fileErrorReason(e.number).c_str());
    return false;
  }
  return true;
}

// --collect: the rows written by --rows-only runs, in name order, as one table
// and its CSV file.
int collect(const fs::path& dir, bool quiet) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "zpr-run: %s: not a folder\n", dir.c_str());
    return kExitGivenUp;
  }
  const std::vector<fs::path> rows = filesOf(dir, kRowExtension);
  const fs::path target = dir / kBatchTableFile;
  if (!mergeRows(BatchTableHeader(), rows, target)) return kExitGivenUp;
  if (!mergeRows(BatchCsvHeader(), filesOf(dir, kCsvRowExtension), dir / kBatchCsvFile)) return kExitGivenUp;
  if (!quiet) std::printf("%s: %zu rows\n", target.c_str(), rows.size());
  return kExitDone;
}

// --plot: the sweep's picture, BatchData.png beside BatchData.csv, drawn by
// the plot script under the system's Python. The picture never changes the
// sweep's exit status: its problems are said on standard error.
constexpr const char* kPlotScript = "plot-sweep.py";
constexpr const char* kPlotPython = "/usr/bin/python3";
constexpr int kPlotNoMatplotlib = 3;  // the script's status without matplotlib

// Where the plot script lies: beside the program's shared files, in the
// build tree and installed alike (<program folder>/../share/zephyrion/scripts).
fs::path plotScript() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "share" / "zephyrion" / "scripts" / kPlotScript;
}

void plotTable(const fs::path& folder, const std::string& x, bool quiet) {
  const fs::path csv = folder / kBatchCsvFile, png = fs::path(csv).replace_extension(".png");
  const fs::path script = plotScript();
  std::error_code ec;
  if (!fs::is_regular_file(script, ec)) {
    std::fprintf(stderr, "zpr-run: no picture: the plot script %s is missing\n", script.c_str());
    return;
  }
  std::fflush(stdout);
  std::vector<std::string> args{kPlotPython, script.string(), csv.string(), png.string()};
  if (!x.empty()) args.insert(args.end(), {"--x", x});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(kPlotPython, argv.data());
    std::fprintf(stderr, "zpr-run: no picture: %s cannot be started: %s\n", kPlotPython, std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
    std::fprintf(stderr, "zpr-run: no picture: the plot script could not be run\n");
    return;
  }
  // The script names its own problem (matplotlib missing, nothing varied).
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (!quiet) std::printf("%s: written\n", png.c_str());
  } else if (!(WIFEXITED(status) && (WEXITSTATUS(status) == kPlotNoMatplotlib || WEXITSTATUS(status) == 127))) {
    std::fprintf(stderr, "zpr-run: %s: no picture\n", png.c_str());
  }
}

// The reason an item ended without its outputs, or empty when it finished.
std::string itemProblem(BatchItemEnd end, const CliItemObserver& observer, const fs::path& setup, const fs::path& out) {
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
    case BatchItemEnd::Stopped: {
      if (!observer.lastCheckpoint().empty()) return "interrupted; " + observer.lastCheckpoint();
      const fs::path checkpoint = CheckpointPathFor(out / BatchTestName(setup.filename().string()));
      std::error_code ec;
      if (fs::exists(checkpoint, ec)) return "interrupted; the checkpoint " + checkpoint.string() + " stays";
      return "interrupted before its first checkpoint";
    }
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

// The full read an item does, with the reason when it fails.
std::string setupReadProblem(const fs::path& file) {
  int number = 0;
  try {
    InputFile in(file.string());
    readSetupPart(in, "stp", true, 0);
  } catch (const FileError& e) {
    number = e.number;
  } catch (const std::bad_alloc&) {
    number = err::kOutOfMemory;
  }
  if (number == 0) return {};
  std::string reason = fileErrorReason(number);
  // A setup that ends early was cut short or is some other file.
  if (number == err::kPastEnd) reason += " (damaged or not a setup file)";
  return "cannot read the setup: " + reason + " (Error #" + std::to_string(number) + ")";
}

// A model file rather than a setup: a format Load Model reads, by its extension.
// STEP shares .stp with setup files: a STEP file of that name is told by its contents.
bool isModelFile(const fs::path& file) {
  const std::optional<ModelFormat> format = ModelFormatOfPath(file.string());
  if (!format) return false;
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return *format != ModelFormat::Step || extension != ".stp" || IsStepFile(file.string());
}

// A model file's body as Load Model and the Dimensions & Units dialog leave it.
struct ModelItem {
  FacetModel model;
  ModelValues values;
};

// Reads a model file as Load Model does, sized in `o.unitMetres` per coordinate
// unit (metres, or millimetres for STEP and IGES, as their readers give them) and
// refined as Refine Surface does. Says why on standard error and returns nothing when the
// file cannot be read.
std::optional<ModelItem> readModelItem(const fs::path& file, const Options& o) {
  std::string problem = unreadableReason(file);
  if (!problem.empty()) {
    std::fprintf(stderr, "zpr-run: %s: cannot read the model: %s\n", file.c_str(), problem.c_str());
    return std::nullopt;
  }
  try {
    Session s;
    const ModelFormat format = ReadModelFile(s, file.string());
    if (s.model.facetCount() == 0) throw ModelFileError(err::kFormat, format, ModelProblem::NoFacets);
    ScaleModelSize(s, o.unitMetres.value_or(IsCadFormat(format) ? 0.001 : 1.0));
    // The mesh finds the walls through facets no larger than its cells.
    refineModel(s.model, s.modelValues.unitStep);
    return ModelItem{std::move(s.model), s.modelValues};
  } catch (const ModelFileError& e) {
    problem = ModelInvalidText(e.format) + " " + ModelProblemText(e.format, e.problem);
  } catch (const StlError& e) {
    problem = ModelInvalidText(ModelFormat::Stl) + (e.coincident ? " All its vertices coincide." : "");
  } catch (const FileError& e) {
    problem = "cannot read the model: " + fileErrorReason(e.number);
  } catch (const std::bad_alloc&) {
    problem = "cannot read the model: " + fileErrorReason(err::kOutOfMemory);
  }
  std::fprintf(stderr, "zpr-run: %s: %s\n", file.c_str(), problem.c_str());
  return std::nullopt;
}

// Every setup and model file read before anything is written, so that a
// mistyped name does not cost the last sweep's table. Names each one that
// cannot be read; the models read go into `models` by their place in the list.
bool allInputsReadable(const Options& o, std::map<std::size_t, ModelItem>& models) {
  std::size_t unreadable = 0;
  for (std::size_t i = 0; i < o.setups.size(); ++i) {
    const fs::path& file = o.setups[i];
    if (isModelFile(file)) {
      if (std::optional<ModelItem> item = readModelItem(file, o))
        models.emplace(i, std::move(*item));
      else
        ++unreadable;
      continue;
    }
    std::string problem = refusedSetup(file);
    if (problem.empty()) problem = setupReadProblem(file);
    if (problem.empty()) continue;
    ++unreadable;
    std::fprintf(stderr, "zpr-run: %s: %s\n", file.c_str(), problem.c_str());
  }
  if (unreadable > 0)
    std::fprintf(stderr, "zpr-run: nothing run, nothing written: %zu of %zu setup and model files cannot be read\n",
                 unreadable, o.setups.size());
  return unreadable == 0;
}

// Each model read made a setup in `dir` under the model's name, as the window's
// Save Setup writes it after Load Model: the window's settings at its start, the
// advised Stop Time and Time Step; the setup then stands in the model's place.
// False when one could not be written (said on standard error).
bool writeModelSetups(Options& o, const std::map<std::size_t, ModelItem>& models, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "zpr-run: %s: cannot create the folder of the setups\n", dir.c_str());
    return false;
  }
  std::vector<fs::path> written;
  for (const auto& [index, item] : models) {
    const fs::path& model = o.setups[index];
    const fs::path file = dir / (model.stem().string() + ".stp");
    if (std::find(written.begin(), written.end(), file) != written.end() || fs::equivalent(file, model, ec)) {
      std::fprintf(stderr, "zpr-run: %s: %s\n", file.c_str(),
                   fs::equivalent(file, model, ec) ? "the setup would overwrite its model"
                                                   : "two setups of this name would be written");
      return false;
    }
    Session s;
    s.model = item.model;
    s.modelValues = item.values;
    s.settings.processor = o.processor;
    if (o.settle) s.settle = *o.settle;  // the advice then leaves the monitor its windows
    AdviseStopTimeSettings(s);
    try {
      writeLayoutFile(s, file.string(), false);
    } catch (const FileError& e) {
      std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", file.c_str(), fileErrorReason(e.number).c_str());
      return false;
    }
    written.push_back(file);
    if (!o.quiet)
      std::printf("%s: %d facets, %.4g m long, Stop Time %.3f s, Time Step %.2f ms: %s\n", model.filename().c_str(),
                  s.model.facetCount(), double(s.modelValues.modelLength), double(s.settings.stopTime),
                  double(s.settings.timeStep), file.c_str());
    o.setups[index] = file;
  }
  return true;
}

// Output that never arrived (a full disk, /dev/full) is a failure too, also of
// --help and --version.
int withStandardOutputChecked(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "zpr-run: cannot write the standard output: %s\n", std::strerror(errno));
  return status == kExitDone ? kExitGivenUp : status;
}

// The items an earlier run of the same command finished (--resume): their test
// file and their row exist (NAME.row with --rows-only). By index, with their
// rows as the table holds them.
std::map<int, BatchTable::RowTexts> finishedItems(const Options& o, const BatchTable& table) {
  std::map<int, std::string> names;
  for (std::size_t i = 0; i < o.setups.size(); ++i) names[int(i) + 1] = o.setups[i].stem().string();
  std::map<int, BatchTable::RowTexts> finished;
  if (!o.rowsOnly) finished = EarlierRows(table, names);
  std::error_code ec;
  for (const auto& [index, name] : names) {
    const bool written = fs::is_regular_file(o.out / (name + ".tst"), ec) &&
                         (!o.rowsOnly || fs::is_regular_file(o.out / (name + kRowExtension), ec));
    if (!written) finished.erase(index);
    else if (o.rowsOnly) finished[index] = {};
  }
  return finished;
}

int runSetups(const Options& o) {
  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (!fs::is_directory(o.out, ec)) {
    std::fprintf(stderr, "zpr-run: %s: cannot create the output folder\n", o.out.c_str());
    return kExitGivenUp;
  }
  // The table is started before any run, so an output folder that cannot be
  // written is found at once rather than after hours of runs; a resumed batch
  // starts it with the rows of the items it finished before.
  BatchTable table = BatchTable::InFolder(o.out);
  const std::map<int, BatchTable::RowTexts> finished = o.resume ? finishedItems(o, table) : std::map<int, BatchTable::RowTexts>{};
  if (!o.rowsOnly) {
    try {
      table.Resume(finished);
    } catch (const FileError& e) {
      std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", table.file().c_str(), fileErrorReason(e.number).c_str());
      return kExitGivenUp;
    }
  } else if (::access(o.out.c_str(), W_OK) != 0) {
    std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", o.out.c_str(), std::strerror(errno));
    return kExitGivenUp;
  }

  Session s;
  if (o.settle) s.settle = *o.settle;
  s.arrays.allocate();
  FillColorTable(s.colors);  // as the window at its start: test files hold the facets' flow colours
  const SolverBinding solvers = DefaultSolverBinding();
  Progress progress(o.quiet);
  int given = 0, index = 1;
  for (const fs::path& setup : o.setups) {
    if (gSignal != 0) break;
    const std::string name = setup.filename().string();
    if (!o.quiet) std::printf("[%d/%zu] %s\n", index, o.setups.size(), setup.c_str());
    std::fflush(stdout);
    if (finished.contains(index)) {
      ++index;
      // A checkpoint left by a kill after the item's files were written.
      RemoveCheckpoint(CheckpointPathFor(o.out / BatchTestName(name)));
      if (!o.quiet) std::printf("%s: finished before, %s\n", name.c_str(), (o.out / BatchTestName(name)).c_str());
      continue;
    }
    if (const std::string refused = refusedSetup(setup); !refused.empty()) {
      ++given;
      ++index;
      std::fprintf(stderr, "zpr-run: %s: %s\n", setup.c_str(), refused.c_str());
      continue;
    }
    s.settings.processor = o.processor;
    CliItemObserver observer(s, progress, name);
    BatchItem item{setup, o.out, o.rowsOnly ? 1 : index, o.scheme};
    item.checkpoints = true;  // on a signal at least
    item.checkpointEvery = o.checkpointEvery;
    item.resume = o.resume;
    item.repair = o.repair;
    BatchItemEnd end;
    if (o.rowsOnly) {
      BatchTable rowFile(o.out / (setup.stem().string() + kRowExtension),
                         o.out / (setup.stem().string() + kCsvRowExtension));
      end = RunBatchItem(s, item, rowFile, solvers, observer);
    } else {
      end = RunBatchItem(s, item, table, solvers, observer);
    }
    ++index;
    std::string problem = itemProblem(end, observer, setup, o.out);
    if (problem.empty() && o.exportFlow) problem = exportFlow(s, o.out / BatchTestName(name), o.quiet);
    if (!problem.empty()) {
      ++given;
      std::fprintf(stderr, "zpr-run: %s: %s\n", setup.c_str(), problem.c_str());
    } else if (!o.quiet) {
      std::printf("%s: finished, %s\n", name.c_str(), (o.out / BatchTestName(name)).c_str());
    }
    std::fflush(stdout);
  }
  if (const int signal = gSignal; signal != 0) {
    std::fprintf(stderr, "zpr-run: interrupted by %s; the same command with --resume goes on\n",
                 signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 128 + signal;
  }
  // The picture of what the table holds, items given up or not.
  if (o.plot && table.dataRows() > 0) plotTable(o.out, o.plotX, o.quiet);
  if (given == 0) return kExitDone;
  // The count last, where a scheduler's log shows it without a search.
  std::fprintf(stderr, "zpr-run: %d of %zu setups given up\n", given, o.setups.size());
  return kExitGivenUp;
}

// Each setup once per combination of the --vary values, written into `dir`
// under a name that says the values. Returns the files, or nothing when one
// could not be written (said on standard error).
std::optional<std::vector<fs::path>> writeVariedSetups(const Options& o, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "zpr-run: %s: cannot create the folder of the setups\n", dir.c_str());
    return std::nullopt;
  }
  const std::vector<SweepPoint> points = SweepPoints(o.axes);
  std::vector<fs::path> written;
  for (const fs::path& setup : o.setups) {
    for (const SweepPoint& point : points) {
      Session s;
      if (!ReadBatchSetup(s, setup, [](const std::string&) {})) return std::nullopt;  // read a moment ago
      ApplySweepPoint(s, point);
      const fs::path file = dir / (setup.stem().string() + point.suffix + ".stp");
      if (std::find(written.begin(), written.end(), file) != written.end()) {
        std::fprintf(stderr, "zpr-run: %s: two setups of this name would be written\n", file.c_str());
        return std::nullopt;
      }
      try {
        writeLayoutFile(s, file.string(), false);
      } catch (const FileError& e) {
        std::fprintf(stderr, "zpr-run: %s: cannot write: %s\n", file.c_str(), fileErrorReason(e.number).c_str());
        return std::nullopt;
      }
      written.push_back(file);
      if (!o.quiet) std::printf("%s\n", file.c_str());
    }
  }
  return written;
}

// "--until-settled [TOL]": the tolerance is taken only when the next argument
// reads as a number, so that "--until-settled base.stp" leaves the setup a
// setup. Removes the option from `args`; the message when TOL is bad.
std::optional<std::string> takeUntilSettled(std::vector<char*>& args, Options& o) {
  const std::string name = "--until-settled";
  const auto tolerance = [](const std::string& text) -> std::optional<double> {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
  };
  for (std::size_t i = 1; i < args.size() && std::strcmp(args[i], "--") != 0;) {
    const std::string a = args[i];
    if (a != name && a.rfind(name + "=", 0) != 0) {
      ++i;
      continue;
    }
    std::size_t taken = 1;
    std::optional<std::string> text;
    if (a.size() > name.size()) {
      text = a.substr(name.size() + 1);
    } else if (i + 1 < args.size() && tolerance(args[i + 1])) {
      text = args[i + 1];
      taken = 2;
    }
    const std::optional<SettleSettings> settle = StopWhenSettled(text ? tolerance(*text) : std::nullopt);
    if (!settle || (text && !tolerance(*text)))
      return "option '" + name + "': '" + text.value_or("") + "' is not a tolerance (a number above zero)";
    o.settle = *settle;
    args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i + taken));
  }
  return std::nullopt;
}

// An option written as "--name=" with nothing after '=': the parser would take
// the next argument as its value. Returns the option's name, or empty.
std::string emptyInlineValue(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string a = argv[i];
    if (a.size() > 3 && a.rfind("--", 0) == 0 && a.find('=') == a.size() - 1) return a.substr(0, a.size() - 1);
  }
  return {};
}

// Reads the command line into `o`. Returns the exit status when the program
// ends here: help, version or bad usage.
// "--order", "--steady": the scheme choices' options.
const std::array<std::string, kSchemeChoiceCount> kSchemeOptionNames = [] {
  std::array<std::string, kSchemeChoiceCount> names;
  for (std::size_t k = 0; k < kSchemeChoices.size(); ++k) names[k] = std::string("--") + kSchemeChoices[k].name;
  return names;
}();

std::optional<int> parseOptions(int argc, char** argv, Options& o) {
  if (const std::string name = emptyInlineValue(argc, argv); !name.empty())
    return usageError("option '" + name + "' needs a value");
  std::vector<char*> args(argv, argv + argc);
  if (const std::optional<std::string> problem = takeUntilSettled(args, o)) return usageError(*problem);
  CLI::App app;
  app.formatter(std::make_shared<HelpFormat>());
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "show this help and exit");
  app.set_version_flag("--version", std::string("zpr-run (Zephyrion) ") + ZPR_RUN_VERSION, "show the version and exit");
  // Unknown options are kept, to be named in this program's words below.
  app.allow_extras();

  std::string processor, out, collect;
  std::vector<std::pair<const char*, const std::string*>> values;
  // The last one given counts; a missing value reads as empty and is refused below.
  const auto valueOption = [&](const char* name, std::string& target, const char* valueName, const char* what) {
    app.add_option(name, target, what)
        ->option_text(valueName)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    values.emplace_back(name, &target);
  };
  valueOption("--processor", processor, "P", "cpu1 (one core), cpu (all cores, the default) or gpu");
  // One option per scheme choice.
  std::array<std::string, kSchemeChoiceCount> choiceValues;
  std::array<bool, kSchemeChoiceCount> choiceFlags{};
  for (std::size_t k = 0; k < kSchemeChoices.size(); ++k) {
    const SchemeChoice& c = kSchemeChoices[k];
    if (c.flagOption)
      app.add_flag(kSchemeOptionNames[k], choiceFlags[k], c.help);
    else
      valueOption(kSchemeOptionNames[k].c_str(), choiceValues[k], "N", c.help);
  }
  valueOption("--out", out, "DIR", "folder of the test files and the table (default: ./DAT)");
  app.add_flag("--rows-only", o.rowsOnly,
               "write each item's row to NAME.row beside its test file\n"
               "instead of a table (for runs spread over several machines)");
  valueOption("--collect", collect, "DIR", "merge every *.row of DIR, in name order, into DIR/BatchData.txt");
  app.add_flag("--export-flow", o.exportFlow,
               "also write each finished test's flow for ParaView beside its\n"
               "test file: NAME.vtm with NAME_fine.vti, NAME_coarse.vti and\n"
               "NAME_surface.vtp (about 1.2 GB per test)");
  app.add_flag("-q,--quiet", o.quiet, "print nothing but errors");
  std::vector<std::string> varies;
  app.add_option("--vary", varies,
                 "run each setup once per combination of the values (see\n"
                 "below); may be given for several variables")
      ->option_text("VAR=VALUES")
      ->expected(1)
      ->allow_extra_args(false)  // one VAR=VALUES each; the setups follow
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::string writeSetups;
  valueOption("--write-setups", writeSetups, "DIR",
              "with --vary or model files: write the varied setups and the\n"
              "model files' setups to DIR, run nothing");
  bool untilSettled = false;  // read before the parse: its value is optional
  app.add_flag("--until-settled", untilSettled,
               "end each test once its forces have settled: drag and lift\n"
               "move less than TOL (default 1e-3, relative to the drag) over\n"
               "the last 20 refreshes, or their means over the last two\n"
               "windows of 20 agree within TOL without a drift or a bend,\n"
               "after two flow passes over the body; the stop time stays the\n"
               "upper bound. A Time Step longer than a sixtieth of the stop\n"
               "time or one flow pass is shortened")
      ->option_text("[TOL]");
  std::string checkpoint;
  valueOption("--checkpoint", checkpoint, "MINUTES",
              "write the running item's checkpoint every MINUTES of wall\n"
              "time (default 10, fractions allowed; 0: only on a signal)");
  app.add_flag("--repair", o.repair,
               "repair each setup's model before it is meshed, as the window's\n"
               "Edit > Repair Model does: duplicate and zero-area facets\n"
               "removed, facets oriented alike and outward, holes filled; the\n"
               "test file keeps the repaired model");
  app.add_flag("--resume", o.resume,
               "go on with an interrupted run of the same setups and --out:\n"
               "skip the items whose test file and row exist, continue the\n"
               "one with a checkpoint, run the rest");
  app.add_flag("--plot", o.plot,
               "once the table is written (also by --collect), draw BatchData.png\n"
               "beside BatchData.csv: drag and lift coefficient against the\n"
               "first varied variable, a line per combination of the others,\n"
               "the swing as error bars, items that ran to their stop time\n"
               "hollow (needs python3-matplotlib)");
  valueOption("--plot-x", o.plotX, "VAR",
              "with --plot: the variable along the x axis (mach, pressure,\n"
              "temperature, roll, pitch, yaw, order, steady; default: mach\n"
              "when it varies, else the first that does)");
  std::string unit;
  valueOption("--unit", unit, "U",
              "unit of the model files' coordinates: mm, cm, m, yd, ft or in\n"
              "(default: m; STEP and IGES: mm)");
  std::vector<std::string> setups;
  app.add_option("setups", setups)->group("");  // named in the usage lines

  try {
    app.parse(int(args.size()), args.data());
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitDone;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }
  for (const std::string& extra : app.remaining())
    if (extra != "--") return usageError("unknown option '" + extra + "'");
  for (const auto& [name, value] : values)
    if (app.count(name) > 0 && value->empty()) return usageError(std::string("option '") + name + "' needs a value");

  if (!out.empty()) o.out = out;
  if (!checkpoint.empty()) {
    char* end = nullptr;
    const double minutes = std::strtod(checkpoint.c_str(), &end);
    if (*end != '\0' || !std::isfinite(minutes) || minutes < 0)
      return usageError("option '--checkpoint': '" + checkpoint + "' is not a number of minutes (0 or more)");
    o.checkpointEvery = std::chrono::duration<double>(minutes * 60);
  }
  if (!collect.empty()) o.collect = fs::path(collect);
  if (!processor.empty()) {
    const std::optional<Processor> chosen = ProcessorFromName(processor);
    if (!chosen) return usageError("unknown processor '" + processor + "' (cpu1, cpu or gpu)");
    o.processor = *chosen;
  }
  for (std::size_t k = 0; k < kSchemeChoices.size(); ++k) {
    const SchemeChoice& c = kSchemeChoices[k];
    if (choiceFlags[k]) o.scheme.values[k] = c.values[1];
    const std::string& v = choiceValues[k];
    if (v.empty()) continue;
    const std::string range = ChoiceRangeText(c);
    if (v != std::to_string(c.values[0]) && v != std::to_string(c.values[1]))
      return usageError("option '" + kSchemeOptionNames[k] + "': " + range + ", not '" + v + "'");
    o.scheme.values[k] = std::stoi(v);
  }
  o.setups.assign(setups.begin(), setups.end());
  for (const std::string& vary : varies) {
    try {
      o.axes.push_back(ParseSweepAxis(vary));
    } catch (const SweepError& e) {
      return usageError("option '--vary': " + std::string(e.what()));
    }
  }
  if (!o.plotX.empty() && !o.plot) return usageError("--plot-x needs --plot");
  // Checked before the runs: a picture refused after hours of them helps nobody.
  constexpr std::array<const char*, 8> kPlotVariables{"mach", "pressure", "temperature", "roll",
                                                      "pitch", "yaw", "order", "steady"};
  if (!o.plotX.empty() && std::find(kPlotVariables.begin(), kPlotVariables.end(), o.plotX) == kPlotVariables.end())
    return usageError("option '--plot-x': '" + o.plotX +
                      "' is not mach, pressure, temperature, roll, pitch, yaw, order or steady");
  if (o.plot && o.rowsOnly) return usageError("--plot draws the table: give it to --collect, not with --rows-only");
  if (!writeSetups.empty()) o.writeSetups = fs::path(writeSetups);
  if (!unit.empty()) {
    o.unitMetres = UnitMetres(unit);
    if (!o.unitMetres) return usageError("option '--unit': '" + unit + "' is not mm, cm, m, yd, ft or in");
  }
  return std::nullopt;
}

int run(int argc, char** argv) {
  Options o;
  if (const std::optional<int> status = parseOptions(argc, argv, o)) return *status;
  if (o.collect) {
    if (!o.setups.empty()) return usageError("--collect takes no setup files");
    const int status = collect(*o.collect, o.quiet);
    if (status == kExitDone && o.plot) plotTable(*o.collect, o.plotX, o.quiet);
    return status;
  }
  if (o.setups.empty()) return usageError("no setup file given");
  std::map<std::size_t, ModelItem> models;
  if (!allInputsReadable(o, models)) return kExitGivenUp;
  if (o.writeSetups && o.axes.empty() && models.empty()) return usageError("--write-setups needs --vary or a model file");
  // Hours of runs are not started on a library that would refuse every one.
  const SchemeOffers offers = QuerySchemes(o.processor == Processor::Gpu);
  for (const SchemeChoice& c : kSchemeChoices) {
    const std::optional<int>& v = o.scheme.values[static_cast<std::size_t>(c.id)];
    if (v && *v == c.values[1] && !ChoiceOffered(offers, o.processor, c)) {
      std::fprintf(stderr, "zpr-run: %s\n", SchemeMissingLine(c, o.processor).c_str());
      return kExitGivenUp;
    }
  }
  if (!models.empty()) {
    if (!writeModelSetups(o, models, o.writeSetups.value_or(o.out / "setups"))) return kExitGivenUp;
    models.clear();
    if (o.writeSetups && o.axes.empty()) return kExitDone;
  }
  if (!o.axes.empty()) {
    // Kept beside the results, so that a point can be opened in the window or run again.
    const std::optional<std::vector<fs::path>> varied = writeVariedSetups(o, o.writeSetups.value_or(o.out / "setups"));
    if (!varied) return kExitGivenUp;
    if (o.writeSetups) return kExitDone;
    o.setups = *varied;
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_RESTART;  // a signal ends the run at a refresh, not a read or write under way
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

int main(int argc, char** argv) { return zpr::withStandardOutputChecked(zpr::run(argc, argv)); }
