// zephyrion._core: the engine as Python objects. The same functions as zpr-run
// (STL reading, refinement, mesh, runOnProcessor, the setup and test writer), so
// a run from a script and the same setup run by zpr-run give the same test file.
// Bindings only: every rule a value meets here is the engine's.
#include <dlfcn.h>
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "core/session.h"
#include "core/setting_rules.h"
#include "core/settings.h"
#include "core/tunnel.h"
#include "run/time_step.h"
#include "files/checkpoint.h"
#include "files/flow_export.h"
#include "files/history_csv.h"
#include "files/loaded_file.h"
#include "files/setup_format.h"
#include "mesh/mesh.h"
#include "model/model.h"
#include "model/model_check.h"
#include "model/model_file.h"
#include "model/stl_detect.h"
#include "model/stl_file.h"
#include "model/units.h"
#include "run/coefficients.h"
#include "run/convergence.h"
#include "run/run.h"
#include "run/run_loop.h"
#include "run/si_cells.h"
#include "run/wall_states.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace zpr {
namespace {

// zephyrion.Error, made at import; never freed (it lives as long as the module).
PyObject* gErrorType = nullptr;

// Throws the C++ exception that the translator registered in makeErrorType turns into
// zephyrion.Error. The callers here reach it from catch blocks or after a nogil scope has closed,
// so the GIL is held again by the time the error becomes a Python object.
[[noreturn]] void raiseNumbered(int number, const std::string& text) { throw NumberedError(number, text); }

// ---------------------------------------------------------------- solvers

// The folder of this module's own file.
fs::path moduleFolder() {
  // dladdr looks up which loaded object holds the given address. Passing this function's own
  // address yields the path of the extension module, not that of the Python executable. An empty
  // path stands for a failed lookup.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return fs::path(info.dli_fname).parent_path();
}

// Where the solver libraries are: $ZEPHYRION_SOLVER_DIR, the installed layout
// beside the module, the build tree the module was built in. Empty when none
// holds libzpr-cpu.so: the engine's loader then looks beside the program and on
// the loader's search path.
fs::path solverFolder() {
  // Candidates are tried in the order they are added and the first that holds the CPU library
  // wins, so the environment variable overrides the installed layout, and that overrides the build
  // tree.
  std::vector<fs::path> candidates;
  // A variable that is set but empty counts as unset; otherwise it would add an empty path as the
  // first candidate.
  if (const char* dir = std::getenv("ZEPHYRION_SOLVER_DIR"); dir && *dir) candidates.emplace_back(dir);
  candidates.push_back(moduleFolder() / ZPR_SOLVERS_FROM_MODULE);
  candidates.emplace_back(ZPR_SOLVERS_BUILD_DIR);
  // The error_code overloads keep an unreadable or absent candidate from throwing: exists() then
  // reports false and the loop goes on to the next folder.
  std::error_code ec;
  for (const fs::path& dir : candidates)
    if (fs::exists(dir / settings::kCpuLibrary, ec)) return fs::weakly_canonical(dir, ec);
  return {};
}

// ---------------------------------------------------------------- model

// "mm, cm, m, yd, ft or in".
std::string unitSymbols() {
  // The separator is chosen before each symbol: nothing before the first, " or " before the last,
  // a comma before the others. With three units a, b, c the text grows as "a", "a, b", "a, b or
  // c".
  std::string text;
  for (std::size_t i = 0; i < kLengthUnits.size(); ++i)
    text += (i == 0 ? "" : i + 1 == kLengthUnits.size() ? " or " : ", ") + std::string(kLengthUnits[i].symbol);
  return text;
}

// ---- The model check and Repair Model --------------------------------------------

// A check with the metres of its model's grid unit, for the volume in m^3.
struct CheckResult {
  ModelCheck check;
  // A length factor: the enclosed_volume property multiplies the check's volume by its cube. At
  // 0.01 m per grid unit, 1,000,000 cubic units become 1 m^3.
  double metresPerUnit = 1;
};

// Each warning as a Python UserWarning (an error where the warnings filter says so).
void warnEach(const std::vector<std::string>& warnings) {
  // PyErr_WarnEx returns non-zero when the filter turned the warning into an exception. That
  // exception is then already set in the interpreter, and error_already_set picks it up and
  // carries it through the C++ frames; the warnings left in the list are not issued. The caller
  // must hold the GIL.
  for (const std::string& w : warnings)
    if (PyErr_WarnEx(PyExc_UserWarning, w.c_str(), 1) != 0) throw py::error_already_set();
}

// Pairs the check of the facets with the scale that the model values give at this moment; a later
// resize does not reach a CheckResult already handed out.
CheckResult checkOf(const Session& s) { return {CheckLoadedModel(s.model), gridUnitMetres(s.modelValues)}; }

// A body with its model-level values, apart from the tunnel: a Session without
// flow arrays, so that the engine's model functions apply as they stand.
struct Model {
  // The functions below use its model, modelValues, modelBackup and modelImport. The backup holds
  // the facets from before the first turn, and an empty backup means that the next turn starts
  // from the facets as they stand.
  Session s;

  // Unit and deflection are checked before the file is opened, so a wrong argument raises
  // ValueError whatever the state of the file. The result is built in a local Model, and a failure
  // on the way leaves nothing behind for Python.
  static Model load(const std::string& path, const std::string& unit, double deflection) {
    const std::optional<double> metres = UnitMetres(unit);
    if (!metres) throw py::value_error("unknown unit '" + unit + "' (" + unitSymbols() + ")");
    if (!InRange(Setting::CadDeflection, deflection)) throw py::value_error(RangeText(Setting::CadDeflection, "deflection"));
    Model m;
    // Set before any reading, because the readers get the session and no separate deflection
    // argument.
    m.s.modelImport.cadDeflection = deflection;
    // The other formats have their own reader and error texts in loadOtherFormat; both branches
    // end with the same scaling by the unit.
    if (ModelFormatOfFile(path) != ModelFormat::Stl) {
      m.loadOtherFormat(path);
      m.resize(*metres);
      return m;
    }
    // The format found here is used twice: it tells the reader how to parse the file, and it
    // chooses the word "Binary" or "Ascii" in the error text.
    const StlFormat format = detectStlFileFormat(path);
    try {
      ReadStlFile(m.s, path, format);
    } catch (const StlError& e) {
      raiseNumbered(e.number, std::string(format == StlFormat::Binary ? "Binary" : "Ascii") +
                                  " STL file invalid. Unable to read! (" + path +
                                  (e.coincident ? ": all vertices coincide)" : ")"));
    } catch (const FileError& e) {
      raiseNumbered(e.number, "Unable to read " + path);
    }
    // The coordinates have been read as plain numbers, so the metre values are still in the file's
    // unit. For a file in mm the factor is 0.001, and a length of 2000 becomes 2 m.
    m.resize(*metres);
    // Comes last, when the model is complete. Under a filter that makes warnings errors this call
    // throws, and load then returns no model.
    warnEach(ModelCheckWarnings(checkOf(m.s).check));
    return m;
  }
  RepairReport repair() {
    if (s.model.facetCount() <= 0) throw py::value_error("the model has no facets");
    // RepairModel works on the facets in place. A report with `refused` set means the model stayed
    // as it was, which is why the recentring below is skipped in that case.
    const RepairReport r = RepairModel(s.model);
    // As loaded (not turned or grounded), centred and sized again as a load leaves it.
    if (!r.refused && s.modelValues.groundedFlag == 0 && s.modelBackup.facets.empty()) RecentreModel(s);
    // The backup must go, because setAttitude decides by facet count alone whether to take a new
    // one. A repair that only turned facets leaves the count the same, and the next turn would
    // start from the unrepaired copy and undo the work.
    s.modelBackup = FacetModel{};
    return r;
  }

  // A model file of another format than STL, read as Load Model reads it.
  void loadOtherFormat(const std::string& path) {
    const ModelFormat format = ModelFormatOfFile(path);
    // The text is left with its parenthesis open; each handler below that uses it adds its own
    // detail and closes it.
    const std::string invalid = ModelInvalidText(format) + " (" + path;
    try {
      // The scope ends while an exception unwinds, so the GIL is back before a handler below
      // builds its message and throws.
      py::gil_scoped_release nogil;  // a CAD body's tessellation takes a while
      ReadModelFile(s, path);
    } catch (const ModelFileError& e) {
      raiseNumbered(e.number, invalid + ": " + ModelProblemText(e.format, e.problem) +
                                  (e.problem == ModelProblem::SetupFile ? " Load it with Tunnel.load_setup.)" : ")"));
    } catch (const StlError& e) {
      raiseNumbered(e.number, invalid + (e.coincident ? ": all vertices coincide)" : ")"));
    } catch (const FileError& e) {
      raiseNumbered(e.number, "Unable to read " + path);
    }
  }

  // Scales the metre values by `factor` (the dimensions dialog's closing step).
  void resize(double factor) { ScaleModelSize(s, factor); }
  void setLength(double metres) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // together with zero and negative lengths.
    if (!(metres > 0)) throw py::value_error("the length must be positive");
    // Guards the division below; a body that is flat along x has no length to scale from.
    if (s.modelValues.modelLength == 0) throw py::value_error("the model has no length along x");
    // One factor sizes the whole body, so its proportions stay. A model 1.5 m long that is set to
    // 4.5 m is scaled by 3 in width and height too.
    resize(metres / s.modelValues.modelLength);
  }
  // Turns do not add up: a yaw of 10 followed by a yaw of 20 leaves the model at 20, since both
  // start from the backup. The methods that change the facets in another way clear the backup, so
  // after them the angles count from the changed model.
  void setAttitude(int roll, int pitch, int yaw) {
    // Angles apply to the model as it was before the first turn.
    if (s.modelBackup.facets.size() != s.model.facets.size()) s.modelBackup = s.model;
    // The angles are stored first because rotateModel gets them through the session, not as
    // arguments.
    s.modelValues.attitudeAngles = {roll, pitch, yaw};
    rotateModel(s);
  }
  void swapAxes(const std::string& axes) {
    // The name is resolved before anything changes, so an unknown name leaves the model untouched;
    // the error text lists the names from the engine's own table.
    const std::optional<AxisChange> change = AxisChangeFromName(axes);
    if (!change) {
      std::string names;
      for (AxisChange c : kAxisChanges) names += (names.empty() ? "" : ", ") + std::string(AxisChangeName(c));
      throw py::value_error("unknown axes '" + axes + "' (" + names + ")");
    }
    changeAxes(s, *change);
    // Swapping axes or mirroring moves facets without changing their number. With the old backup
    // in place setAttitude would see equal counts, keep it, and turn the body as it was before the
    // swap.
    s.modelBackup = FacetModel{};
  }
  void ground() {
    // False means that there was nothing to lower. The exception then leaves the method before the
    // backup is dropped, so an earlier turn can still be redone.
    if (!lowerToFloor(s)) throw py::value_error("no sized model to ground");
    // Lowering the body leaves the facet count alone, so the backup has to be dropped by hand here
    // as well; the next turn starts from the grounded facets.
    s.modelBackup = FacetModel{};
  }
  int refine() {
    // The longest edge allowed is the model's unitStep. The splitting works on the facets alone,
    // so the sizes in metres are not touched here.
    refineModel(s.model, s.modelValues.unitStep);
    s.modelBackup = FacetModel{};
    return s.model.facetCount();
  }
  // Chooses the writer's format from `binary` and repeats that choice in the error text; the model
  // itself is not changed.
  void save(const std::string& path, bool binary) const {
    try {
      WriteStlFile(s, path, binary ? StlFormat::Binary : StlFormat::Ascii);
    } catch (const FileError& e) {
      raiseNumbered(e.number, std::string("Unable to save ") + (binary ? "binary" : "Ascii") + " STL file " + path);
    }
  }
};

// ---------------------------------------------------------------- tunnel

// The process's one session with its flow arrays (about 2 GB), allocated when
// the first Tunnel is made and reused by every later one.
struct SharedSession {
  // Owned here and not by a Tunnel, so the arrays outlive the Tunnel that first caused their
  // allocation.
  std::unique_ptr<Session> session;
  // True while a Tunnel lives. The constructor sets it as its last step and the destructor clears
  // it.
  bool taken = false;
};
// The object is made at the first call and is one for the process. The constructor and destructor
// of Tunnel both go through here, which keeps the session and its flag together.
SharedSession& shared() {
  static SharedSession one;
  return one;
}

// A copy of the numbers, with no reference into the session, so a Result held in Python keeps its
// values when the tunnel runs on or is meshed anew. The optional fields arrive in Python as None
// when they are empty.
struct RunResult {
  std::string outcome;
  bool settled = false;
  std::array<double, 3> forces{}, moments{};
  std::optional<std::array<double, 6>> coefficients;
  double liftToDrag = 0, topArea = 0, frontArea = 0, dynamicPressure = 0, runTime = 0;
  std::vector<HistoryPoint> history;
  // The settle monitor's reading: the rule that ended the run, and the means
  // and swings over its last window (see windowResults).
  std::optional<std::string> settledBy;
  std::optional<std::array<double, 3>> meanForces;
  std::optional<std::array<double, 6>> meanCoefficients, swing;
};

// The rule that ended a run as Result.settled_by names it, and the means and
// swings of the monitor's last window of the session's history.
void windowResults(const Session& s, std::optional<SettledBy> by, RunResult& r) {
  // Left empty when the run did not end by settling; result() passes nothing for `by` in that
  // case, even if the session still holds a rule.
  if (by) r.settledBy = *by == SettledBy::Steady ? "steady" : "mean";
  // The window length comes from the session's settle settings. Without a window the function
  // returns early, and the means and the swing stay None.
  const std::optional<ForceWindow> w = LastWindow(s.history, s.settle.refreshes);
  if (!w) return;
  r.meanForces = w->forces;
  // The reference can be missing while the window exists, so mean_forces may be set when
  // mean_coefficients and swing are None.
  const std::optional<WindowCoefficients> c = WindowCoefficientsOf(*w, CoefficientReferenceOf(s));
  if (!c) return;
  // Flattens two triples into the order that the Result documents: the three force coefficients
  // first, then the three moment coefficients.
  const auto six = [](const Coefficients& x) {
    return std::array<double, 6>{x.forces[0], x.forces[1], x.forces[2], x.moments[0], x.moments[1], x.moments[2]};
  };
  r.meanCoefficients = six(c->mean);
  r.swing = six(c->swing);
}

// The run seen from Python: the progress callback at each refresh, the final
// one included, unless the callback has seen that run time already (a run that
// ends on a refresh, or one it stopped). Ctrl+C and the callback's own
// exceptions end the run at the next check; with checkpoints, Ctrl+C ends it at
// the next refresh with a checkpoint written (a second one at once).
class PythonRunObserver : public RunObserver {
 public:
  // Keeps a reference to the session, which must outlive the observer, and takes over the callback
  // and the checkpointer. The observer has to be destroyed with the GIL held because it owns
  // Python objects; run() sees to that by declaring it outside its nogil scope.
  PythonRunObserver(const Session& s, py::object progress, std::optional<Checkpointer> checkpoints)
      : s_(s), progress_(std::move(progress)), checkpoints_(std::move(checkpoints)) {}
  // A Python exception waiting for the end of the run. It is kept instead of thrown at once, so
  // that it does not unwind through the solver's run loop; run() throws it when the GIL is back.
  std::optional<py::error_already_set> error;
  // Filled by failed(); run() reads it when the outcome is Failed and falls back to a general
  // internal error if it is empty.
  std::optional<Failure> failure;
  bool forcesSettled = false;

  // Both hooks give Ctrl+C a chance: this one before a call, the next one while the driver waits
  // for one. The GIL is taken inside checkSignals.
  void beforeCall() override { checkSignals(); }
  void waiting() override { checkSignals(); }
  void refreshed(bool, bool final) override {
    // The run loop works without the GIL, so it has to be taken before any Python object is
    // touched, the None test on the callback included.
    py::gil_scoped_acquire gil;
    const float time = s_.settings.runTime;
    // Three reasons not to call: the run is already stopping, there is no callback, or this is the
    // final refresh at a time already shown. If the last ordinary refresh was at 0.05 s and the
    // final one is at 0.05 s too, the callback sees that time once.
    if (stop_ || progress_.is_none() || (final && shown_ == time)) return;
    // Recorded before the call, so the time counts as shown even when the callback raises.
    shown_ = time;
    try {
      // A callback that returns nothing lets the run go on, as None is tested separately. Any
      // other answer is judged by its truth value, so 0 stops the run just as False does.
      const py::object answer = progress_(time, py::make_tuple(s_.results.forces[0], s_.results.forces[1],
                                                               s_.results.forces[2]));
      // The run is over at the final refresh: its answer changes nothing.
      if (!final && !answer.is_none() && !py::bool_(answer)) stop_ = true;
    } catch (py::error_already_set& e) {
      // Ctrl+C while the callback ran is Ctrl+C all the same: with checkpoints,
      // the run ends once one is written.
      const bool interrupt = e.matches(PyExc_KeyboardInterrupt) && checkpoints_ && !error;
      // Replaces an earlier exception, if there was one, so the latest is the one that run()
      // throws.
      error = std::move(e);
      if (!interrupt) stop_ = true;
    }
  }
  void settled(const std::string&) override { forcesSettled = true; }
  // Called where the run could later be taken up again, with the time of the next refresh that a
  // continued run needs. A checkpoint is written when the interval has passed or when Ctrl+C is
  // waiting; in the second case the interval does not matter.
  void resumable(float nextRefresh) override {
    if (!checkpoints_ || stop_) return;
    const bool interrupted = error.has_value();
    if (!interrupted && !checkpoints_->due()) return;
    // The file is written without the GIL, so other Python threads can work meanwhile. A non-zero
    // number is the error of a write that failed, and it becomes a warning.
    if (const int number = checkpoints_->write(s_, nextRefresh); number != 0) {
      py::gil_scoped_acquire gil;
      // The run goes on; a warnings filter that turns it into an error ends it.
      if (PyErr_WarnEx(PyExc_RuntimeWarning, CheckpointFailedLine(checkpoints_->file(), number).c_str(), 1) != 0)
        error.emplace();
    }
    // `error` may also have been set just above by the warnings filter, so it is tested again and
    // not only `interrupted`. An interrupted run stops here even if its checkpoint could not be
    // written.
    if (interrupted || error) stop_ = true;
  }
  bool stopRequested() override { return stop_; }
  void failed(const Failure& f) override { failure = f; }

 private:
  // A pending Ctrl+C ends the run (with checkpoints, once one is written); its
  // KeyboardInterrupt is raised once the run is over.
  void checkSignals() {
    // Once a stop is decided there is nothing more to learn, so the cost of taking the GIL is
    // saved.
    if (stop_) return;
    py::gil_scoped_acquire gil;
    // Runs the Python signal handlers that are pending; non-zero means that one of them raised.
    // Python handles signals on its main thread alone, so a run started from another thread does
    // not see Ctrl+C here.
    if (PyErr_CheckSignals() != 0) {
      // Read before the new exception is stored, since afterwards the first and a second Ctrl+C
      // would look alike.
      const bool again = error.has_value();
      // The default constructor of error_already_set takes the exception out of the interpreter,
      // leaving no error pending while the solver goes on.
      error.emplace();
      // Without checkpoints the first Ctrl+C stops the run. With them the first leaves stop_
      // false, so that the run reaches resumable() and writes; a second one before that stops it
      // with no checkpoint.
      if (!checkpoints_ || again) stop_ = true;
    }
  }

  const Session& s_;
  py::object progress_;
  std::optional<Checkpointer> checkpoints_;
  bool stop_ = false;
  // Optional, so that a refresh at run time 0 is not mistaken for one already shown.
  std::optional<float> shown_;  // the run time the callback last saw
};

// The Python Tunnel: a handle on the shared session plus what the bindings must remember about it.
// The usual order of calls is mesh or a load, then run, then result or a save; requireMesh,
// flowInitialised and outcome guard these steps.
struct Tunnel {
  // Not owned: it points into the shared session, which stays when this object goes.
  Session* s;
  // Evaluated each time a Tunnel is made, so a change of ZEPHYRION_SOLVER_DIR takes effect with
  // the next Tunnel and not in one that exists.
  SolverBinding solvers = DefaultSolverBinding(solverFolder());
  // Becomes true after the first mesh that succeeds, and is not taken back by a later run, save or
  // export.
  bool meshed = false;

  // Where the results held came from: "completed" or "stopped" by run(),
  // "loaded" from a test file; empty when there are none.
  std::string outcome;
  // Set by run() and cleared by meshSession. result() also uses it to decide whether the session's
  // settle rule belongs to the results.
  bool settled = false;  // the last run ended because its forces settled

  Tunnel() {
    // Claims the shared session. A constructor that throws has no destructor run for it, so
    // `taken` is set as the very last step: a failure before that leaves the place free for
    // another try.
    SharedSession& one = shared();
    if (one.taken)
      throw std::runtime_error(
          "a Tunnel already exists in this process: its flow arrays take about 2 GB, so there is one at a "
          "time; delete it (del tunnel) before making another");
    if (!one.session) {
      // Filled as a local and moved into the shared place once it is complete. If the allocation
      // throws, the half-made session is freed and the next Tunnel starts over.
      auto fresh = std::make_unique<Session>();
      {
        py::gil_scoped_release nogil;
        fresh->arrays.allocate();
      }
      FillColorTable(fresh->colors);  // test files hold the facets' flow colours
      one.session = std::move(fresh);
    }
    s = one.session.get();
    // A reused session still holds the model, settings, history and results of the Tunnel before
    // it. These lines reset them, so a new Tunnel starts from the defaults; the large flow arrays
    // are not reset here.
    clearModel(*s);
    s->settings = TunnelSettings{};
    s->history.clear();
    s->run = RunState{};
    s->results = TestResults{};
    one.taken = true;
  }
  // Gives back the place and keeps the arrays. NumPy views made by viewOf hold the Tunnel alive,
  // so `del tunnel` does not lead here while such a view still exists.
  ~Tunnel() { shared().taken = false; }
  Tunnel(const Tunnel&) = delete;
  Tunnel& operator=(const Tunnel&) = delete;

  TunnelSettings& t() { return s->settings; }

  // The facets and the model values are copied, so later changes to the Model do not reach the
  // tunnel until mesh() is called again. The model is checked for facets first, and an empty one
  // leaves the current mesh and results in place.
  MeshReport mesh(const Model& m) {
    if (m.s.model.facetCount() <= 0) throw py::value_error("the model has no facets");
    s->model = m.s.model;
    s->modelValues = m.s.modelValues;
    // The tunnel does not turn its model, so it needs no copy from before a turn; an empty one
    // also saves the memory.
    s->modelBackup = FacetModel{};
    return meshSession();
  }
  // A new test unless `restoring` a test just read: its run time and the restore
  // of its flow stay for InitFlow.
  MeshReport meshSession(bool restoring = false) {
    // The flow in the arrays belongs to the old mesh. Clearing the flag makes run() start a flow
    // for the new one, and makes saveLayout, exportFlow and surface refuse until there is one.
    s->run.flowInitialised = false;
    if (!restoring) {
      // These three would make the next run continue an earlier test: the pending restore, the
      // refresh schedule of a checkpoint, and the time already reached. For a test just read they
      // are what has to survive.
      s->run.restorePending = false;
      s->run.resumeSchedule.reset();
      s->settings.runTime = 0;
    }
    outcome.clear();
    settled = false;
    MeshReport report;
    {
      // Building the mesh takes no Python object, so other threads may run; the report is declared
      // outside the scope because it is needed after the GIL is back.
      py::gil_scoped_release nogil;
      report = buildMesh(*s);
    }
    // Set before the warning, which may throw under a strict filter: the mesh is complete by then
    // and can still be used.
    meshed = true;
    warnOfMeshVolume(report);
    return report;
  }
  void warnOfMeshVolume(const MeshReport& report) const {
    // Compares the mesh with the volume that the facets enclose; an empty text means there is
    // nothing to warn of.
    const std::string w = MeshVolumeWarning(report, EnclosedVolume(s->model), gridUnitMetres(s->modelValues));
    if (!w.empty()) warnEach({w});
  }
  void requireMesh() const {
    if (!meshed) throw std::runtime_error("no mesh: call Tunnel.mesh(model) first");
  }

  // The convergence monitor of run(until_settled=...): None or False off, True
  // with the program's tolerance, a number as the tolerance.
  static SettleSettings settleOf(const py::object& until) {
    SettleSettings settle;
    if (until.is_none()) return settle;
    // Tested before the number, because a Python bool also converts to float: True would otherwise
    // turn into a tolerance of 1.0 and False into 0.0.
    if (py::isinstance<py::bool_>(until)) {
      settle.stopWhenSettled = until.cast<bool>();
      return settle;
    }
    // An object that cannot become a float raises Python's own error in the conversion. A number
    // that is no usable tolerance gives an empty result, which becomes the ValueError below.
    const std::optional<SettleSettings> tolerated = StopWhenSettled(py::float_(until).cast<double>());
    if (!tolerated) throw py::value_error("until_settled: the tolerance must be a number above zero");
    return *tolerated;
  }

  // Checks the arguments, sets up the observer, runs without the GIL, and then sorts the ending
  // into one of three: a Python exception, a numbered failure, or a result. The checks come before
  // InitFlow, so a refused call does not touch the flow.
  RunResult run(py::object progress, const py::object& untilSettled, const py::object& checkpoint, double every) {
    requireMesh();
    if (CheckStopTime(*s) == StopTimeVerdict::NotAfterRunTime)
      throw py::value_error("the stop time must lie after the run time reached");
    // The negated form refuses NaN along with negative values.
    if (!(every >= 0)) throw py::value_error("every: the seconds between checkpoints must be 0 or more");
    std::optional<Checkpointer> checkpoints;
    // Converted through str(), so a pathlib.Path works as well as a plain string.
    if (!checkpoint.is_none())
      checkpoints.emplace(py::str(checkpoint).cast<std::string>(), std::chrono::duration<double>(every));
    // Must precede the next call, which gets nothing but the session and so finds the settle
    // settings there.
    s->settle = settleOf(untilSettled);
    ShortenTimeStepToSettle(*s);  // as zpr-run and the window's batch do
    // Copied out now, because the checkpointer is moved into the observer on the next line and its
    // path is needed after the run to remove the file.
    const std::optional<fs::path> checkpointFile = checkpoints ? std::optional(checkpoints->file()) : std::nullopt;
    PythonRunObserver observer(*s, std::move(progress), std::move(checkpoints));
    RunOutcome ended;
    {
      py::gil_scoped_release nogil;
      // Called for every run, the continuing ones too; the flags in the session tell a new flow, a
      // flow to restore and one to go on with apart.
      InitFlow(*s);
      s->run.flowInitialised = true;  // a second run() continues this test
      ended = runOnProcessor(*s, solvers, observer);
    }
    // Comes before the outcome is looked at, so Ctrl+C or an exception of the callback wins over a
    // result. The flow stays marked as initialised, and a later run() can go on from it.
    if (observer.error) throw *observer.error;
    if (ended == RunOutcome::Failed) {
      // A failed flow must not be continued or saved: with the flag cleared the next run() starts
      // afresh, and the empty outcome makes result() refuse.
      s->run.flowInitialised = false;
      outcome.clear();
      const Failure f = observer.failure.value_or(Failure{err::kInternal, "the run failed"});
      raiseNumbered(f.number, f.description);
    }
    outcome = ended == RunOutcome::Completed ? "completed" : "stopped";
    // Both conditions are needed, since a run may report settled forces and still end as stopped.
    settled = ended == RunOutcome::Completed && observer.forcesSettled;
    // A finished run needs no checkpoint; a stopped one may be continued from it.
    if (checkpointFile && ended == RunOutcome::Completed) RemoveCheckpoint(*checkpointFile);
    return result();
  }

  RunResult result() const {
    // An empty outcome marks a tunnel that has not been run or loaded since its last mesh, whose
    // results would belong to another body.
    if (outcome.empty()) throw std::runtime_error("no results: run a test or load one first");
    const TestResults& res = s->results;
    RunResult r;
    r.outcome = outcome;
    r.settled = settled;
    r.forces = res.forces;
    r.moments = res.moments;
    // Without a usable reference, such as a zero dynamic pressure, there is nothing to divide by;
    // the field then stays None while forces and moments are still given.
    if (const std::optional<Coefficients> c = CoefficientsOf(res.forces, res.moments, CoefficientReferenceOf(*s)))
      r.coefficients = {c->forces[0], c->forces[1], c->forces[2], c->moments[0], c->moments[1], c->moments[2]};
    r.liftToDrag = res.liftToDrag;
    r.topArea = res.topArea;
    r.frontArea = res.frontArea;
    r.dynamicPressure = DynamicPressure(s->settings);
    r.runTime = s->settings.runTime;
    r.history = s->history;
    // Passes the session's rule only when this tunnel's last run settled; for a stopped or loaded
    // test settled_by is None, though the means over the last window are still filled in.
    windowResults(*s, settled ? s->run.settledBy : std::nullopt, r);
    return r;
  }

  void saveLayout(const std::string& path, bool test) {
    requireMesh();
    // A setup needs just a mesh, but a test file stores the flow too, so it needs one that has
    // been started or restored.
    if (test && !s->run.flowInitialised) throw std::runtime_error("no flow to save: run the test first");
    try {
      py::gil_scoped_release nogil;
      writeLayoutFile(*s, path, test);
    } catch (const FileError& e) {
      raiseNumbered(e.number, std::string("Unable to save ") + (test ? "Test" : "Setup") + " file " + path);
    }
    // A setup has no force history, so its work ends here.
    if (!test) return;
    // The force history goes beside the test, as the window and zpr-run keep it,
    // so that loading the test restores it.
    try {
      // Written after the test file, so an error here means that the test itself is already on
      // disk and only its history is lacking.
      WriteHistoryBeside(*s, path);
    } catch (const FileError& e) {
      raiseNumbered(e.number, "Unable to save History file " + historyPathFor(path));
    }
  }

  // Reads a setup or test file as the window's Load Setup and Load Test do: the
  // settings (the processor stays this machine's), the model and its mesh; a
  // test also its flow, the force history beside it and one refresh, so that
  // the forces are those it was saved with.
  Model loadLayout(const std::string& path, bool test) {
    const std::string word = test ? "Test" : "Setup";
    // A setup file and a STEP model may both end in .stp. The check comes before the session is
    // changed, so choosing the wrong kind of file leaves the tunnel as it was.
    if (IsStepFile(path))
      raiseNumbered(err::kBadRecord, "The selected file is a STEP model, not a " + word + " file (" + path +
                                         "): load it with Model.load(path, 'mm')");
    // Reading replaces the settings as a whole, so the processor is put aside here and put back
    // once the file has been accepted.
    const Processor processor = s->settings.processor;
    LayoutRead read;
    {
      py::gil_scoped_release nogil;
      read = ReadLayoutFile(*s, path, test);
    }
    // The header's verdict is judged first: a file of another kind or version gets a message that
    // says so, not the general one for damaged content.
    if (read.verdict != HeaderVerdict::Accepted) raiseNumbered(err::kBadRecord, refusal(read.verdict, word, path));
    if (read.errorNumber != 0) raiseNumbered(read.errorNumber, word + " file invalid. Unable to read! (" + path + ")");
    s->settings.processor = processor;
    // With `test` true the run time, the pending restore and the resume schedule just read from
    // the file survive the meshing, and InitFlow below makes use of them.
    meshSession(test);
    if (test) {
      // A checkpoint brings its own history; a test file has it beside.
      if (!s->run.resumeSchedule) ReadHistoryBeside(*s, path);
      try {
        // InitFlow brings back the stored flow and RefreshFlow derives the forces from it, so
        // result() has numbers without a solver step. An exception leaves this scope first, and
        // the handler has the GIL when it raises.
        py::gil_scoped_release nogil;
        InitFlow(*s);
        RefreshFlow(*s);
      } catch (const std::exception& e) {
        // A stored flow that is not a number: no flow to continue.
        s->run.flowInitialised = false;
        // Otherwise the next InitFlow would try again to restore the flow that was just refused.
        s->run.restorePending = false;
        const Failure f = failureOf(e);
        raiseNumbered(f.number, f.description);
      }
      // Set last, after the refresh has succeeded, so result() does not answer for a test whose
      // flow could not be used.
      outcome = "loaded";
    }
    // The file keeps no size: the facets give it.
    const std::array<double, 3> size = BodyExtents(*s);
    ModelValues& mv = s->modelValues;
    mv.modelLength = float(size[0]);
    mv.modelWidth = float(size[1]);
    mv.modelHeight = float(size[2]);
    // The caller gets a copy apart from the tunnel. Turning or scaling it changes nothing here
    // until it is passed to mesh().
    Model m;
    m.s.model = s->model;
    m.s.modelValues = mv;
    return m;
  }

  static std::string refusal(HeaderVerdict verdict, const std::string& word, const std::string& path) {
    // Chooses the text for a file whose header was not accepted; the default branch takes every
    // verdict without a message of its own.
    switch (verdict) {
      case HeaderVerdict::OldVersion: return word + " file saved by a previous version: " + path;
      case HeaderVerdict::OtherEdition: return word + " file of another tunnel resolution: " + path;
      default: return "Not a " + word + " file: " + path;
    }
  }

  void exportFlow(const std::string& base) {
    requireMesh();
    // Meshing alone does not fill the flow arrays for this body, so an export is refused until a
    // flow has been started.
    if (!s->run.flowInitialised) throw std::runtime_error("no flow to export: run the test first");
    try {
      py::gil_scoped_release nogil;
      ExportFlow(*s, base);
    } catch (const FileError& e) {
      raiseNumbered(e.number, "Unable to export the flow to " + base);
    }
  }
};

// ---------------------------------------------------------------- flow arrays

bool fineLevel(const std::string& level) {
  // Accepts the two names exactly as written, lower case. Every function here that takes a level
  // goes through this check, so they all raise the same error.
  if (level == "fine") return true;
  if (level == "coarse") return false;
  throw py::value_error("unknown level '" + level + "' (fine or coarse)");
}

// A pointer into the shared session's arrays. It needs no mesh, so state() can be read and written
// before the first run.
float* stateOf(Tunnel& t, const std::string& level) {
  return fineLevel(level) ? t.s->arrays.fineState.get() : t.s->arrays.coarseState.get();
}

// A float32 view of `cells`^3 x components floats that keeps `owner` (the Tunnel) alive.
py::array viewOf(float* data, int components, const py::object& owner) {
  // The strides put x outermost and the component innermost. With 252 cells, 5 components and
  // 4-byte floats, a step in z is 20 bytes, in y 5,040 and in x 1,270,080. Passing an owner is
  // what makes pybind11 wrap the memory and not copy it.
  constexpr py::ssize_t n = grid::kCells;
  const py::ssize_t f = sizeof(float);
  return py::array(py::dtype::of<float>(), {n, n, n, py::ssize_t(components)},
                   {n * n * components * f, n * components * f, components * f, f}, data, owner);
}

// One quantity in SI units of every cell of a level, as a new array: the
// values the flow export writes, bit for bit, the fine level's wall cells as
// the refresh sees them.
py::array derived(Tunnel& t, const std::string& level, SiQuantity q) {
  const float* state = stateOf(t, level);
  const SiScales scales(t.s->settings);
  // The coarse level has no cut cells of its own to reflect, so it gets an empty set; the fine
  // level's reflected states replace the solver's at the wall cells without changing the array
  // that state() shows.
  const WallStates walls = fineLevel(level) ? ReflectedWalls(*t.s) : WallStates{};
  constexpr py::ssize_t n = grid::kCells;
  std::vector<py::ssize_t> shape{n, n, n};
  // A quantity with one component keeps three axes; one with more, such as velocity, gets a fourth
  // axis at the end.
  if (SiComponents(q) > 1) shape.push_back(SiComponents(q));
  py::array_t<float> out(shape);
  // The pointer is fetched while the GIL is held; the loop below then fills plain memory and can
  // run without it.
  float* o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    LevelInSi(state, grid::kCellCount, q, scales, o, &walls);
  }
  return out;
}

// The cell centres along one axis in metres: fine cell i at i - 125 grid units,
// coarse cell c at the middle of the five fine cells it covers.
py::array_t<double> centres(const Tunnel& t, const std::string& level) {
  const bool fine = fineLevel(level);
  const double metres = gridUnitMetres(t.s->modelValues);
  py::array_t<double> out(grid::kCells);
  double* o = out.mutable_data();
  for (int i = 0; i < grid::kCells; ++i) {
    // Fine cell 125 lies at 0. Coarse cell 101 covers fine cells 1 to 5, whose middle is 3: 5 * 1
    // - 2 - 125 = -122, the same as 3 - 125. Coarse cells outside the block follow the same line,
    // so cell 0 lies at -627.
    const int gu = fine ? i - grid::kCentreIndex
                        : grid::kRatio * (i - grid::kCoarseBlockBase) - (grid::kRatio - 1) / 2 - grid::kCentreIndex;
    o[i] = gu * metres;
  }
  return out;
}

// ---------------------------------------------------------------- surface

// What the derived arrays hold at the wall cells (a literal, so that it joins their docstrings).
#define ZPR_WALL_CELLS_DOC                                                                   \
  "At the fine level's wall cells: the state the refresh reflects there, from which the\n" \
  "program derives its properties and forces (state() keeps the solver's own)."

// The body's facets with the pressures the force integration reads, as a dict
// of NumPy arrays (SurfaceInSi's columns).
py::dict surface(Tunnel& t) {
  t.requireMesh();
  if (!t.s->run.flowInitialised) throw std::runtime_error("no flow on the body: run the test first");
  // Filled by the engine without the GIL and copied into NumPy arrays afterwards, since Python
  // objects may be made only while it is held.
  std::vector<FacetSi> facets;
  {
    py::gil_scoped_release nogil;
    facets = SurfaceInSi(*t.s, ReflectedWalls(*t.s));
  }
  const py::ssize_t n = py::ssize_t(facets.size());
  py::array_t<double> centroid({n, py::ssize_t(3)}), area(n);
  py::array_t<float> normal({n, py::ssize_t(3)}), pressure(n), coefficient(n);
  // The unchecked accessors skip the bounds test on each access. The loop stays within n rows and
  // 3 columns, the shapes given above, and has to keep to them if a column is added.
  auto c = centroid.mutable_unchecked<2>();
  auto nr = normal.mutable_unchecked<2>();
  auto a = area.mutable_unchecked<1>();
  auto p = pressure.mutable_unchecked<1>();
  auto cp = coefficient.mutable_unchecked<1>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const FacetSi& f = facets[std::size_t(i)];
    for (int k = 0; k < 3; ++k) c(i, k) = f.centroid[k], nr(i, k) = f.normal[k];
    a(i) = f.area;
    p(i) = f.pressure;
    cp(i) = f.coefficient;
  }
  py::dict out;
  out["centroid"] = centroid;
  out["normal"] = normal;
  out["area"] = area;
  out["pressure"] = pressure;
  out["pressure_coefficient"] = coefficient;
  return out;
}

py::array_t<bool> solidMask(const Tunnel& t) {
  constexpr py::ssize_t n = grid::kCells;
  py::array_t<bool> out({n, n, n});
  bool* o = out.mutable_data();
  const float* g = t.s->arrays.cellGeometry.get();
  // The flag is the first component of a cell's geometry, hence the step of kGeometryComponents.
  // The cells run in the same order as the C-ordered result, so one running index serves both.
  for (std::size_t i = 0; i < grid::kCellCount; ++i) o[i] = g[i * grid::kGeometryComponents] == grid::kSolidFlag;
  return out;
}

// ---------------------------------------------------------------- settings

// A typed setting given from Python: a real number (a text is none) that, as the
// float the tunnel keeps, lies in the setting's range; otherwise ValueError with
// the setting's name and range, and the tunnel keeps its value.
float checkedSetting(Setting setting, const py::handle& value) {
  // A return of -1.0 may be a real value or a failure, so the pending error decides which. On
  // failure the error is cleared and NaN takes its place, and the range test below then gives the
  // one ValueError that names the setting.
  double v = PyFloat_AsDouble(value.ptr());  // numbers and objects with __float__, never a text
  if (v == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    v = std::nan("");
  }
  // The first test refuses NaN, infinities and doubles too large for a float, such as 1e39, before
  // the conversion could turn them into infinity; the second applies the setting's own range.
  if (!(std::fabs(v) <= std::numeric_limits<float>::max()) || !InRange(setting, v))
    throw py::value_error(RangeText(setting) + ", not " + py::repr(value).cast<std::string>());
  return static_cast<float>(v);
}

// The Python properties of the typed settings, named as the settings table names them.
struct SettingField {
  Setting setting;
  // A pointer to member, so one getter and one setter in defineSettings serve every row of the
  // table.
  float TunnelSettings::*field;
  const char* doc;
};
// A row ties the rule, which gives name and range, to the field it guards. A row with the wrong
// field would still compile, as all the fields are floats.
constexpr SettingField kSettingFields[] = {
    {Setting::Mach, &TunnelSettings::machNumber, "Free-stream Mach number."},
    {Setting::Pressure, &TunnelSettings::staticPressure, "Free-stream static pressure in hPa."},
    {Setting::Temperature, &TunnelSettings::staticTemperature, "Free-stream static temperature in K."},
    {Setting::GasConstant, &TunnelSettings::gasConstant, "Specific gas constant in J/(kg K)."},
    {Setting::Gamma, &TunnelSettings::specificHeatRatio, "Ratio of specific heats."},
    {Setting::TimeStep, &TunnelSettings::timeStep, "Milliseconds of simulated time between refreshes."},
    {Setting::StopTime, &TunnelSettings::stopTime, "Seconds of simulated time the run goes to."},
};

template <class Class>
void defineSettings(Class& tunnel) {
  for (const SettingField& f : kSettingFields) {
    // Copied into locals so that the lambdas hold their own values: they are called long after
    // this loop has ended.
    const auto field = f.field;
    const Setting setting = f.setting;
    const std::string doc = std::string(f.doc) + " " + RangeText(setting, "Values") + "; others raise ValueError.";
    tunnel.def_property(
        RuleOf(setting).name, [field](Tunnel& t) { return t.t().*field; },
        [field, setting](Tunnel& t, const py::object& v) { t.t().*field = checkedSetting(setting, v); }, doc.c_str());
  }
}

// "stability must be 1 (Low), 2 (Medium) or 3 (High)".
std::string stabilityRangeText() {
  std::string text = "stability must be ";
  // Builds the list from the engine's names, with the same separators as unitSymbols: nothing,
  // then commas, then " or " before the last.
  for (int i = 1; i <= kStabilityCount; ++i)
    text += (i == 1 ? "" : i == kStabilityCount ? " or " : ", ") + std::to_string(i) + " (" + StabilityName(i) + ")";
  return text;
}

// A whole number from Python (int, numpy's integers; not a bool) that fits an int.
std::optional<int> integerOf(const py::handle& value) {
  // bool is a subclass of int in Python, so it has to be refused by name or True would pass as 1.
  // A float has no __index__, so 2.0 is refused as well, while NumPy's integers pass.
  if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr())) return std::nullopt;
  std::optional<int> result;
  // Returns a new reference, which is released below once the number has been read; a null result
  // means that the object's __index__ raised.
  if (PyObject* index = PyNumber_Index(value.ptr())) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    // The cast and comparison catch values that fit a long long but not an int. 4294967298 would
    // be cut to 2, which differs from it, so the result stays empty.
    if (overflow == 0 && n == static_cast<int>(n)) result = int(n);
  }
  // An error left by the conversion must not stay pending, since the caller raises its own
  // ValueError for an empty result.
  PyErr_Clear();
  return result;
}

// Stability from Python: its number or its name.
int checkedStability(const py::handle& value) {
  std::optional<int> stability;
  // A text is looked up as a name and is not read as a number, so "2" is no way to say 2. Both
  // branches leave the value empty on failure and share the error below.
  if (py::isinstance<py::str>(value)) {
    stability = StabilityFromName(value.cast<std::string>());
  } else if (const std::optional<int> n = integerOf(value); n && ValidStability(*n)) {
    stability = n;
  }
  if (!stability) throw py::value_error(stabilityRangeText() + ", not " + py::repr(value).cast<std::string>());
  return *stability;
}

// A scheme choice's value from Python: one of its two values.
int checkedChoice(const SchemeChoice& c, const py::handle& value) {
  // An object that is no integer and an integer outside the choice's values lead to the same
  // error, which lists what is allowed.
  const std::optional<int> v = integerOf(value);
  if (!v || !ValidValue(c, *v)) throw py::value_error(ChoiceRangeText(c) + ", not " + py::repr(value).cast<std::string>());
  return *v;
}

Processor processorOf(const std::string& name) {
  if (const std::optional<Processor> p = ProcessorFromName(name)) return *p;
  throw py::value_error("unknown processor '" + name + "' (cpu1, cpu or gpu)");
}

void makeErrorType(py::module_& m) {
  // The class is written in Python, as an exception with attributes and its own __init__ is short
  // there; it is run in a scope of its own and then taken out by name.
  py::dict scope;
  py::exec(R"py(
class Error(Exception):
    """A failure the program reports with an error number: `number` and `text`."""

    def __init__(self, number, text):
        super().__init__(f"{text} (error #{number})")
        self.number = number
        self.text = text
)py",
           scope);
  py::object type = scope["Error"];
  // Tracebacks and repr() then show zephyrion.Error, the name under which users catch it, and not
  // the scope where it was made.
  type.attr("__module__") = "zephyrion";
  m.attr("Error") = type;
  // release() hands this reference over without lowering its count, so the type stays alive for
  // the translator below.
  gErrorType = type.release().ptr();
  // Catches NumberedError alone. Any other exception leaves the lambda again, and pybind11 goes on
  // to its other translators, which turn value_error into ValueError and runtime_error into
  // RuntimeError.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const NumberedError& e) {
      // Builds an instance, so `number` and `text` are attributes of what Python catches. Number 7
      // with text "Unable to read a.stl" prints as "Unable to read a.stl (error #7)".
      py::object error = py::reinterpret_borrow<py::object>(gErrorType)(e.number, e.what());
      PyErr_SetObject(gErrorType, error.ptr());
    }
  });
}

// Model.check(), Model.repair() and their result types.
void bindModelCheck(py::module_& m, py::class_<Model>& model) {
  py::class_<CheckResult>(m, "ModelCheck",
                          "What the model check found: counts of faulty edges and facets, the shells, the\n"
                          "self-intersections and the volume the facets enclose.")
      .def_property_readonly("facets", [](const CheckResult& r) { return r.check.facets; })
      .def_property_readonly("open_edges", [](const CheckResult& r) { return r.check.openEdges; },
                             "Edges of one facet.")
      .def_property_readonly("multiple_edges", [](const CheckResult& r) { return r.check.nonManifoldEdges; },
                             "Edges shared by three or more facets.")
      .def_property_readonly("turned_facets", [](const CheckResult& r) { return r.check.turnedFacets; },
                             "Facets whose winding disagrees with their neighbours'.")
      .def_property_readonly("reversed_normals", [](const CheckResult& r) { return r.check.reversedNormals; },
                             "Facets whose normal points against their winding.")
      .def_property_readonly("zero_area_facets", [](const CheckResult& r) { return r.check.zeroAreaFacets; })
      .def_property_readonly("duplicate_facets", [](const CheckResult& r) { return r.check.duplicateFacets; })
      .def_property_readonly("shells", [](const CheckResult& r) { return r.check.shells; },
                             "Parts connected through edges of two facets.")
      .def_property_readonly("inside_out_shells", [](const CheckResult& r) { return r.check.insideOutShells; },
                             "Closed shells whose facets face inwards.")
      .def_property_readonly("self_intersections", [](const CheckResult& r) { return r.check.selfIntersections; },
                             "Pairs of facets that cross each other; None when not counted (a large model).")
      .def_property_readonly(
          "enclosed_volume",
          [](const CheckResult& r) { return r.check.enclosedVolume * std::pow(r.metresPerUnit, 3); },
          "Volume the facets enclose in m^3 (negative when they face inwards).")
      .def_property_readonly("sound", [](const CheckResult& r) { return r.check.sound(); },
                             "Closed, oriented alike and outward, nothing doubled or empty.")
      .def_property_readonly("warnings", [](const CheckResult& r) { return ModelCheckWarnings(r.check); })
      .def_property_readonly("lines", [](const CheckResult& r) { return ModelCheckLines(r.check, r.metresPerUnit); },
                             "The lines the window's log shows.");
  py::class_<RepairReport>(m, "RepairReport", "What Model.repair() changed.")
      .def_readonly("facets_before", &RepairReport::facetsBefore)
      .def_readonly("facets_after", &RepairReport::facetsAfter)
      .def_readonly("removed_duplicates", &RepairReport::removedDuplicates)
      .def_readonly("removed_zero_area", &RepairReport::removedZeroArea)
      .def_readonly("turned_facets", &RepairReport::turnedFacets)
      .def_readonly("holes_filled", &RepairReport::holesFilled)
      .def_readonly("fill_facets", &RepairReport::fillFacets)
      .def_readonly("holes_left", &RepairReport::holesLeft)
      .def_readonly("seconds", &RepairReport::seconds)
      .def_readonly("refused", &RepairReport::refused,
                    "The mended model would have had more faulty edges than the model: it stays as it was.")
      .def_property_readonly("lines", [](const RepairReport& r) { return RepairLines(r); });
  // Added after ModelCheck and RepairReport are registered, so that pybind11 can write their
  // Python names into the signatures of these two methods.
  model
      .def("check", [](const Model& x) { return checkOf(x.s); },
           "The model check Model.load runs (its warnings are UserWarnings there).")
      .def("repair", &Model::repair,
           "Removes duplicate and zero-area facets, orients all facets alike and outward and fills\n"
           "the holes; refine() again afterwards where the model was refined.");
}

}  // namespace
}  // namespace zpr

PYBIND11_MODULE(_core, m) {
  using namespace zpr;
  m.doc() = "The Zephyrion wind tunnel engine (use the zephyrion package).";
  m.attr("__version__") = ZPR_PYTHON_VERSION;
  // Registers the translator before any other function is bound, so each of them reports numbered
  // errors as zephyrion.Error.
  makeErrorType(m);
  m.def("solver_folder", []() { return solverFolder().string(); },
        "The folder the solver libraries are loaded from ('' when the loader's search path decides).");

  // The result types are registered ahead of the classes whose methods return them; pybind11 needs
  // the registration to convert a returned value.
  py::class_<MeshReport>(m, "MeshReport", "What building the cut-cell mesh found.")
      .def_readonly("surface_area", &MeshReport::surfaceArea, "Body surface in grid units squared.")
      .def_readonly("solid_cells", &MeshReport::solidCells, "Fine cells inside the body.")
      .def_readonly("skipped_facets", &MeshReport::skippedFacets, "Facets outside the tunnel, left out of the mesh.");

  py::class_<Model> model(m, "Model", "A body read from a model file, centred and sized in metres.");
  model.def_static("load", &Model::load, py::arg("path"), py::arg("unit") = "m",
                  py::arg("deflection") = double(DefaultOf(Setting::CadDeflection)),
                  "Reads a model file whose coordinates are in `unit`: STL, ASCII or binary (the\n"
                  "format is read from the content), OBJ, PLY, OFF, 3MF, glTF (.gltf, .glb), or\n"
                  "STEP (.step, .stp) and IGES (.iges, .igs), whose coordinates are millimetres\n"
                  "(unit='mm') and whose surfaces are tessellated to within `deflection` grid units\n"
                  "(the model spans 240, a fine cell is 1; 0.01 to 1). Raises Error with the\n"
                  "program's number for a damaged file or one that is not its extension's format.")
      .def_property_readonly("facet_count", [](const Model& x) { return x.s.model.facetCount(); }, "Facets of the model.")
      .def_property_readonly(
          "size",
          [](const Model& x) {
            const ModelValues& mv = x.s.modelValues;
            return std::array<float, 3>{mv.modelLength, mv.modelWidth, mv.modelHeight};
          },
          "Length (x), width (y) and height (z) in metres.")
      .def_property_readonly("diameter", [](const Model& x) { return x.s.modelValues.modelDiameter; },
                             "Metres spanned by the 240-grid-unit bounding sphere.")
      .def_property_readonly("grid_spacing", [](const Model& x) { return x.s.modelValues.gridSpacing; },
                             "Metres between two coarse grid lines (diameter / 9.6).")
      .def("scale", &Model::resize, py::arg("factor"), "Scales the model's size in metres by `factor`.")
      .def("set_length", &Model::setLength, py::arg("metres"),
           "Sizes the model so that its length along x is `metres`.")
      .def_property(
          "attitude",
          [](const Model& x) {
            const auto& a = x.s.modelValues.attitudeAngles;
            return py::make_tuple(a[0], a[1], a[2]);
          },
          [](Model& x, std::array<int, 3> a) { x.setAttitude(a[0], a[1], a[2]); },
          "Roll, pitch and yaw in whole degrees, applied to the model as it was before the first turn.")
      .def("swap_axes", &Model::swapAxes, py::arg("axes"),
           "Swaps two axes ('xy', 'yz', 'zx') or mirrors one ('-x', '-y', '-z'); the winding stays outward.")
      .def("ground", &Model::ground, "Puts the model on the tunnel floor (a ground plane in the run).")
      .def_property_readonly("grounded", [](const Model& x) { return x.s.modelValues.groundedFlag == 1; },
                             "Whether the model stands on the tunnel floor.")
      .def_property(
          "colour", [](const Model& x) { return py::make_tuple(x.s.model.red, x.s.model.green, x.s.model.blue); },
          [](Model& x, std::array<int, 3> c) {
            // All three components are tested before the first is stored, so a bad one leaves the
            // old colour whole.
            for (int v : c)
              if (v < 0 || v > 255) throw py::value_error("colour components lie in 0..255");
            x.s.model.red = c[0];
            x.s.model.green = c[1];
            x.s.model.blue = c[2];
          },
          "Red, green, blue in 0..255.")
      .def("refine", &Model::refine, "Splits facets until no edge is longer than one grid unit; returns the facet count.")
      .def("save", &Model::save, py::arg("path"), py::arg("binary") = true, "Writes the model as an STL file in metres.");
  bindModelCheck(m, model);

  py::class_<RunResult>(m, "Result",
                        "What a run ends with, or a loaded test holds. Forces in N (x along the tunnel, drag is\n"
                        "-forces[0], lift forces[2]), moments in N m about the tunnel centre, areas in m^2.")
      .def_readonly("outcome", &RunResult::outcome,
                    "'completed' (stop time reached or forces settled), 'stopped' (progress returned False),\n"
                    "or 'loaded' (read from a test file, not run since).")
      .def_readonly("settled", &RunResult::settled, "The run ended because its forces settled (run(until_settled=...)).")
      .def_readonly("forces", &RunResult::forces, "Fx, Fy, Fz in N.")
      .def_readonly("moments", &RunResult::moments, "Mx, My, Mz in N m about the tunnel centre.")
      .def_readonly("coefficients", &RunResult::coefficients,
                    "Drag, side force, lift, roll, pitch and yaw coefficients (the force panel's), from the\n"
                    "dynamic pressure, the front area and the body's length; None when one of them is zero.")
      .def_readonly("settled_by", &RunResult::settledBy,
                    "How the forces settled: 'steady' (drag and lift moved less than the tolerance over the\n"
                    "last 20 refreshes), 'mean' (the means of the last two windows of 20 agreed, without a\n"
                    "drift), or None (the run reached its stop time, was stopped, or was loaded).")
      .def_readonly("mean_forces", &RunResult::meanForces,
                    "Fx, Fy, Fz in N, the means over the last 20 refreshes; None without a history.")
      .def_readonly("mean_coefficients", &RunResult::meanCoefficients,
                    "The six coefficients (as coefficients) of the means over the last 20 refreshes;\n"
                    "None without a history or a reference.")
      .def_readonly("swing", &RunResult::swing,
                    "How far each of the six coefficients swings about its mean over the last 20 refreshes\n"
                    "(half of largest minus smallest, never negative); None as mean_coefficients.")
      .def_readonly("lift_to_drag", &RunResult::liftToDrag, "Lift over drag.")
      .def_readonly("top_area", &RunResult::topArea, "Projected area seen from above in m^2 (hidden surfaces included).")
      .def_readonly("front_area", &RunResult::frontArea, "Projected area seen from the front in m^2 (hidden surfaces included).")
      .def_readonly("dynamic_pressure", &RunResult::dynamicPressure, "Free-stream dynamic pressure in Pa.")
      .def_readonly("run_time", &RunResult::runTime, "Seconds of simulated time reached.")
      .def_property_readonly(
          "history",
          [](const RunResult& r) {
            constexpr int kColumns = 9;
            // A new array at every access, filled from the copy of the history that the Result
            // holds; writing to it changes neither the Result nor the tunnel.
            py::array_t<double> out({py::ssize_t(r.history.size()), py::ssize_t(kColumns)});
            auto a = out.mutable_unchecked<2>();
            for (std::size_t i = 0; i < r.history.size(); ++i) {
              const HistoryPoint& h = r.history[i];
              const double row[kColumns] = {h.runTime,    h.forces[0],  h.forces[1], h.forces[2],
                                            h.moments[0], h.moments[1], h.moments[2], h.liftToDrag,
                                            h.change.value_or(std::nan(""))};
              for (int c = 0; c < kColumns; ++c) a(py::ssize_t(i), c) = row[c];
            }
            return out;
          },
          "One row per refresh: time, fx, fy, fz, mx, my, mz, lift-to-drag, force change (the\n"
          "largest relative change of drag and lift over the settle window; NaN until it has two points).")
      .def_property_readonly(
          "residuals",
          [](const RunResult& r) {
            // Has as many rows as `history`, in the same order, so the two line up by index; a
            // refresh without residual figures fills its row with NaN and is not left out.
            py::array_t<double> out({py::ssize_t(r.history.size()), py::ssize_t(kResidualFigures)});
            auto a = out.mutable_unchecked<2>();
            for (std::size_t i = 0; i < r.history.size(); ++i)
              for (int c = 0; c < kResidualFigures; ++c)
                a(py::ssize_t(i), c) = r.history[i].residual ? double((*r.history[i].residual)[c]) : std::nan("");
            return out;
          },
          "One row per refresh of a steady test (tunnel.steady = 1): the root-mean-square change of\n"
          "density and of energy over the refresh's last cycle on the fine level, then on the coarse\n"
          "level, each relative to the test's first cycle's; NaN for a time-accurate refresh.");

  py::class_<Tunnel> tunnel(m, "Tunnel",
                            "The wind tunnel with its flow arrays (about 2 GB). One Tunnel exists at a time in a\n"
                            "process; a new one reuses the arrays once the previous is deleted, and making one while\n"
                            "another lives raises RuntimeError. A setting given a value outside its range (the\n"
                            "window's), not finite or not a number raises ValueError and keeps its value.");
  tunnel.def(py::init<>());
  // Adds the float settings from the table. Their setters check through checkedSetting before they
  // assign, which is what keeps the old value on an error.
  defineSettings(tunnel);
  // One property per scheme choice: "order", "steady".
  for (const SchemeChoice& c : kSchemeChoices) {
    // The lambdas below hold a reference to the entry of kSchemeChoices and not to a copy, which
    // works because the table lasts as long as the program.
    std::string doc = std::string(c.menuText) + ": " + ChoiceRangeText(c) + "; setup and test files keep it.\n" +
                      "A run with " + std::to_string(c.values[1]) + " on a solver library without its entries raises Error.";
    if (c.id == SchemeChoiceId::Steady)
      doc += "\nA steady test counts each cycle as one solver step of run time, with " + SteadyRefreshText() + ".";
    tunnel.def_property(
        c.name, [&c](Tunnel& t) { return ValueOf(t.t().scheme, c); },
        [&c](Tunnel& t, const py::object& v) { t.t().scheme.*c.field = checkedChoice(c, v); }, doc.c_str());
  }
  tunnel
      .def_property_readonly("run_time", [](Tunnel& t) { return t.t().runTime; }, "Seconds of simulated time reached.")
      .def_property_readonly("solver_time_step", [](Tunnel& t) { return t.s->run.solverTimeStep; },
                             "Simulated seconds per solver step of the last run.")
      .def_property("stability", [](Tunnel& t) { return t.t().stability; },
                    [](Tunnel& t, const py::object& v) { t.t().stability = checkedStability(v); },
                    "1 Low, 2 Medium, 3 High; set by number or by name ('Low', 'Medium', 'High').")
      .def_property("processor", [](Tunnel& t) { return ProcessorName(t.t().processor); },
                    [](Tunnel& t, const std::string& v) { t.t().processor = processorOf(v); },
                    "'cpu1' (one core), 'cpu' (all cores) or 'gpu'.")
      .def("advise_stop_time",
           [](Tunnel& t) {
             // The advice rests on the meshed model, so a mesh is required; the value returned is
             // the one just stored in the settings.
             t.requireMesh();
             AdviseStopTimeSettings(*t.s);
             return t.t().stopTime;
           },
           "Sets the stop time (and the time step) the window advises for the meshed model.")
      .def("mesh", &Tunnel::mesh, py::arg("model"),
           "Takes a copy of the model and builds the cut-cell mesh; a new test starts.")
      .def("run", &Tunnel::run, py::arg("progress") = py::none(), py::arg("until_settled") = py::none(),
           py::arg("checkpoint") = py::none(), py::arg("every") = 600.0,
           "Runs the test to the stop time with the same run driver as the window and zpr-run.\n"
           "`progress(time, forces)` is called at each refresh, the last one included (once for\n"
           "each run time); returning False stops the run, except at the last call.\n"
           "Ctrl+C stops it cleanly and raises KeyboardInterrupt once it has ended. The GIL is\n"
           "released while the solver works. Calling run() again continues the test.\n"
           "`until_settled` ends the run once drag and lift change by less than a tolerance over\n"
           "the last 20 refreshes: True for 1e-3, a number for that tolerance. As zpr-run does, it\n"
           "shortens time_step so that the stop time leaves room for three such windows.\n"
           "`checkpoint` (a path, NAME.tst say) gets a checkpoint every `every` seconds of wall time,\n"
           "at the next refresh (0: only on Ctrl+C): the test file with what the run needs to go on\n"
           "exactly (a test file). Ctrl+C then ends the run at the next refresh with a checkpoint written\n"
           "(a second Ctrl+C at once) before KeyboardInterrupt. load_test(checkpoint) and run() go\n"
           "on to the numbers of a run never stopped. A completed run removes the checkpoint; one\n"
           "that cannot be written is a RuntimeWarning and the run goes on.")
      .def("result", &Tunnel::result,
           "The results held now (of the last run, or of a loaded test) without running; the same\n"
           "Result as run() returns. RuntimeError when there are none.")
      .def("save_setup", [](Tunnel& t, const std::string& p) { t.saveLayout(p, false); }, py::arg("path"),
           "Writes the meshed model and the settings as a setup file (.stp).")
      .def("save_test", [](Tunnel& t, const std::string& p) { t.saveLayout(p, true); }, py::arg("path"),
           "Writes the setup and the current flow of both levels as a test file (.tst), and the force\n"
           "history beside it (NAME_history.csv), as the window and zpr-run do.")
      .def("load_setup", [](Tunnel& t, const std::string& p) { return t.loadLayout(p, false); }, py::arg("path"),
           "Reads a setup file (settings, model) and meshes it; returns the model. The processor\n"
           "stays this tunnel's. Raises Error for a damaged file or one of another kind.")
      .def("load_test", [](Tunnel& t, const std::string& p) { return t.loadLayout(p, true); }, py::arg("path"),
           "Reads a test file as the window's Load Test does: settings, model and mesh, the stored\n"
           "flow, the force history beside it (NAME_history.csv, when there is one) and one refresh,\n"
           "so that result() gives the forces it was saved with; run() continues it (a checkpoint\n"
           "exactly as its run would have gone on). Returns the model.")
      .def("export_flow", &Tunnel::exportFlow, py::arg("base"),
           "Writes base.vtm with both levels and the body for ParaView (SI units).")
      .def("state",
           [](py::object self, const std::string& level) {
             // The method takes the Python object and not a Tunnel reference, because viewOf needs
             // that object as the owner that keeps the tunnel alive behind the array.
             Tunnel& t = self.cast<Tunnel&>();
             return viewOf(stateOf(t, level), grid::kStateComponents, self);
           },
           py::arg("level") = "fine",
           "The conserved state (rho, rho u, rho v, rho w, rho E), non-dimensional, shape\n"
           "(252, 252, 252, 5), indexed [x, y, z, component]. A view of the session's array,\n"
           "not a copy: writes change the flow.")
      .def("geometry",
           [](py::object self) {
             // As for state(): the owner goes along with the view. There is one geometry array,
             // that of the fine level, so no level is asked for.
             Tunnel& t = self.cast<Tunnel&>();
             return viewOf(t.s->arrays.cellGeometry.get(), grid::kGeometryComponents, self);
           },
           "The fine level's cell geometry (flag, nx, ny, nz), a view, not a copy.")
      .def("density", [](Tunnel& t, const std::string& l) { return derived(t, l, SiQuantity::Density); },
           py::arg("level") = "fine", "Density in kg/m^3 of every cell. Computed from the state: a copy.\n" ZPR_WALL_CELLS_DOC)
      .def("pressure", [](Tunnel& t, const std::string& l) { return derived(t, l, SiQuantity::Pressure); },
           py::arg("level") = "fine", "Static pressure in Pa. Computed from the state: a copy.\n" ZPR_WALL_CELLS_DOC)
      .def("temperature", [](Tunnel& t, const std::string& l) { return derived(t, l, SiQuantity::Temperature); },
           py::arg("level") = "fine", "Static temperature in K. Computed from the state: a copy.\n" ZPR_WALL_CELLS_DOC)
      .def("mach_number", [](Tunnel& t, const std::string& l) { return derived(t, l, SiQuantity::Mach); },
           py::arg("level") = "fine", "Local Mach number. Computed from the state: a copy.\n" ZPR_WALL_CELLS_DOC)
      .def("velocity", [](Tunnel& t, const std::string& l) { return derived(t, l, SiQuantity::Velocity); },
           py::arg("level") = "fine", "Velocity in m/s, shape (252, 252, 252, 3). Computed from the state: a copy.\n" ZPR_WALL_CELLS_DOC)
      .def("cell_centres", &centres, py::arg("level") = "fine",
           "Cell centres along one axis in metres (the same on x, y and z), 252 values.")
      .def("solid_mask", &solidMask, "True for the fine cells inside the body, shape (252, 252, 252). A copy.")
      .def("surface", &surface,
           "The body's facets with the pressures the force integration reads, as a dict of NumPy\n"
           "arrays, one row per facet in the model's order:\n"
           "  'centroid'  (n, 3) float64, m from the tunnel centre (the free stream flows towards -x, z is up);\n"
           "  'normal'    (n, 3) float32, the outward unit normal;\n"
           "  'area'      (n,) float64, m^2;\n"
           "  'pressure'  (n,) float32, Pa: the fine cell of the centroid, one cell off the surface,\n"
           "              its wall cells as the refresh reflects them (NaN off the tunnel arrays);\n"
           "  'pressure_coefficient' (n,) float32, (p - p_inf) / (gamma/2 p_inf M^2).\n"
           "The force on the body is the sum of -(pressure - p_inf) * area * normal: result().forces.\n"
           "RuntimeError before the test has a flow.");
}
