// The session record: every piece of state the front end keeps for the life of
// the program, owned by one Session that main creates (and each test builds its own).
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/grid.h"
#include "common/huge_pages.h"
#include "core/setting_rules.h"
#include "core/types.h"

namespace zpr {

inline constexpr int kFileVersion = 12;  // version written into setup and test files
inline constexpr int kLevelCount = 10;   // colour intervals of the flow display (levels 0..10)
inline constexpr int kPropertyCount = 5;

// Short names of the five display properties (legend title) and the choices of
// the property list of the Flow frame, index 0..4.
inline constexpr std::array<const char*, kPropertyCount> kPropertyTags{"Mach", "Rh/Rhs", "P/Ps", "T/Ts", "dS/Cv"};
inline constexpr std::array<const char*, kPropertyCount> kPropertyChoices{"Mach Number", "Density", "Pressure",
                                                                         "Temperature", "Entropy"};

// Interface states of the main window.
enum class UiState : int {
  Empty = 0,
  ModelLoaded = 1,
  AnglesSet = 2,
  Grounded = 3,
  Refined = 4,
  Meshed = 5,
  Running = 6,
  Results = 7,
};

// The processor a test runs on. The values are the item numbers of the Run
// menu's Processor list (the batch dialog's list positions plus one).
enum class Processor : int {
  SingleCore = 1,  // CPU, one core: ST3
  MultiCore = 2,   // CPU, every core: HT3
  Gpu = 3,         // CUDA device: GP3
};

// The processor's name on command lines and in scripts: cpu1, cpu or gpu.
inline const char* ProcessorName(Processor p) {
  switch (p) {
    case Processor::SingleCore: return "cpu1";
    case Processor::MultiCore: return "cpu";
    case Processor::Gpu: return "gpu";
  }
  return "cpu";
}
inline std::optional<Processor> ProcessorFromName(const std::string& name) {
  for (Processor p : {Processor::SingleCore, Processor::MultiCore, Processor::Gpu})
    if (name == ProcessorName(p)) return p;
  return std::nullopt;
}

// Free-stream conditions and run controls (units in the comments).
// Defaults and ranges are those of core/setting_rules.h.
struct TunnelSettings {
  float machNumber = DefaultOf(Setting::Mach);
  float staticPressure = DefaultOf(Setting::Pressure);        // hPa
  float staticTemperature = DefaultOf(Setting::Temperature);  // K
  float gasConstant = DefaultOf(Setting::GasConstant);        // J/(kg K)
  float specificHeatRatio = DefaultOf(Setting::Gamma);
  float timeStep = DefaultOf(Setting::TimeStep);  // ms of simulated time between refreshes
  float runTime = 0.0f;                           // s of simulated time reached
  float stopTime = DefaultOf(Setting::StopTime);  // s of simulated time
  int stability = static_cast<int>(kDefaultStability);  // Stability: 1 Low, 2 Medium, 3 High
  Processor processor = Processor::MultiCore;
  Scheme scheme;  // order of accuracy and steady flow (core/scheme.h)
};

// The TunnelSettings field of a typed setting; null for the particle diameter,
// a display setting held in double precision, and the CAD deflection (ImportSettings).
constexpr float TunnelSettings::*FieldOf(Setting s) {
  switch (s) {
    case Setting::Mach: return &TunnelSettings::machNumber;
    case Setting::Pressure: return &TunnelSettings::staticPressure;
    case Setting::Temperature: return &TunnelSettings::staticTemperature;
    case Setting::GasConstant: return &TunnelSettings::gasConstant;
    case Setting::Gamma: return &TunnelSettings::specificHeatRatio;
    case Setting::TimeStep: return &TunnelSettings::timeStep;
    case Setting::StopTime: return &TunnelSettings::stopTime;
    case Setting::ParticleDiameter: return nullptr;
    case Setting::CadDeflection: return nullptr;
  }
  return nullptr;
}

// What the GPU library reported at start-up (all 0 without a usable device).
struct GpuCapability {
  int computeCapability = 0;  // major * 10 + minor
  int multiprocessors = 0;
  int memoryMiB = 0;
};

// Where a test continued from a checkpoint refreshes next: the loop's own
// schedule, which a schedule counted anew from the run time can miss by a
// rounding. It holds only for the Time Step it was made with.
struct ResumeSchedule {
  float timeStep = 0;     // ms
  float nextRefresh = 0;  // s
  std::optional<std::array<float, 4>> firstResidual;  // a steady test's first cycle's figures
};

// The scheme choices each solver library offers (all false when a library is
// absent or older): a processor whose library lacks a choice's entries runs
// with it unchecked only.
struct SchemeOffers {
  std::array<bool, kSchemeChoiceCount> cpu{};  // e.g. ST3O2 and HT3O2 in the CPU library
  std::array<bool, kSchemeChoiceCount> gpu{};  // e.g. GP3O2 in the GPU library
};

// The residual figures of one steady cycle, as the solver libraries give them:
// the root-mean-square change over the cycle of density and of energy on the
// fine level, then on the coarse level.
inline constexpr int kResidualFigures = 4;
using Residuals = std::array<float, kResidualFigures>;
inline constexpr std::array<const char*, kResidualFigures> kResidualNames{
    "fine density", "fine energy", "coarse density", "coarse energy"};

// The figures a steady test's residuals are taken relative to (its cycles are
// counted by its run time, run/time_step.h).
struct SteadyProgress {
  std::optional<Residuals> first;  // the first cycle's figures of this flow
  Residuals last{};                // the latest cycle's, relative to the first
};

// The rule by which the monitor found a test's forces settled: the steady
// spread rule, or the means of two windows.
enum class SettledBy { Steady, Mean };

// Run bookkeeping of a test.
struct RunState {
  float displayInterval = 0;  // s
  float solverTimeStep = 0;   // s
  bool flowInitialised = false;  // the arrays hold this test's flow: Start Test continues it
  bool restorePending = false;   // a test file was read: its flow and history are restored at the start
  bool batchUnstable = false;    // the batch item's run ended unstable and is retried
  // Stop Test was chosen: the running loop (or, in a batch, the next run) ends
  // at its next check. Cleared where a test or a batch starts and when taken.
  bool stopRequested = false;
  // A batch runs: the window shows the states its items pass through between
  // runs as Running (see ShownUiState).
  bool batchRunning = false;
  // A solver call runs on the worker: the flow arrays (the property arrays too,
  // its scratch) are being written, and nothing may read them until it returns.
  bool solverCallInFlight = false;
  // Display lists that read the flow were asked for while a call was in flight;
  // they are rebuilt when it returns.
  bool flowRebuildDeferred = false;
  bool gpuWarningShown = false;
  // Set by reading a checkpoint, taken by the next run.
  std::optional<ResumeSchedule> resumeSchedule;
  // The rule that ended the last run, nothing when it ran to its stop time
  // (or was stopped); cleared where a run starts.
  std::optional<SettledBy> settledBy;
  SteadyProgress steady;  // reset with the flow
  std::chrono::system_clock::time_point testStart{};
  std::chrono::system_clock::duration testElapsed{};
};

// The convergence monitor's settings: a preference of the program, kept by
// whoever runs tests (the window, zpr-run), never in setup or test files.
struct SettleSettings {
  bool stopWhenSettled = false;  // end a test once its forces have settled
  double tolerance = 1e-3;       // largest relative change of drag and lift that counts as settled
  int refreshes = 20;            // K: the window of refreshes the change is taken over
};

// How model files of other formats are read: a preference of the program, not
// kept in setup or test files (they store the facets).
struct ImportSettings {
  double cadDeflection = DefaultOf(Setting::CadDeflection);  // gu: STEP and IGES surfaces to their facets
};

// The window's checkpoints of a running test: a preference of the program.
struct CheckpointSettings {
  double every = 600;  // s of wall time between two checkpoints; 0: none
};

// Results of the last refresh.
struct TestResults {
  std::array<double, 3> forces{0, 0, 0};   // N
  std::array<double, 3> moments{0, 0, 0};  // N m about the tunnel centre
  double liftToDrag = 0;
  double topArea = 0, frontArea = 0;       // m^2, projected (hidden surfaces included)
  std::array<float, kPropertyCount> propertyMin{};
  std::array<float, kPropertyCount> propertyMax{};
};

// The forces of one refresh of a run, kept for the force history.
struct HistoryPoint {
  double runTime = 0;                       // s of simulated time
  std::array<double, 3> forces{0, 0, 0};   // N
  std::array<double, 3> moments{0, 0, 0};  // N m
  double liftToDrag = 0;
  // Largest relative change of drag and lift over the monitor's window ending
  // here (see run/convergence.h); nothing while the window holds one point.
  std::optional<double> change;
  // A steady test's residual figures at this refresh, relative to its first cycle's.
  std::optional<Residuals> residual;
  friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

// How the body is drawn; the values are the Model frame's option numbers.
enum class ModelMode : int { WireFrame = 0, FacetSurface = 1, SolidSurface = 2 };
// The axis the cut plane stands across; the values are the Flow frame's option numbers.
enum class CutAxis : int { X = 0, Y = 1, Z = 2 };
// The plane the grid lines lie in; the values are the Grid frame's option numbers.
enum class GridPlane : int { XY = 0, YZ = 1, ZX = 2 };

// Display switches of the viewport (model and flow rendering).
struct DisplaySettings {
  ModelMode modelMode = ModelMode::SolidSurface;
  bool showNormals = false;
  bool colorFacets = false;
  bool twoSidedLighting = true;
  bool badCellsBlack = false;
  float ambientLevel = 0.5f;
  std::array<int, 3> lightPosition{-1000, 0, 1000};
  int shownProperty = 0;
  CutAxis cutAxis = CutAxis::Z;
  float cutPosition = 125;
  bool showFine = false, showCoarse = false, cutPlaneShown = false;
  bool showParticles = false;
  double particleDiameter = DefaultOf(Setting::ParticleDiameter);  // gu
  bool gridOn = true;
  GridPlane gridPlane = GridPlane::XY;
  // View > Show Faulty Edges: the open and three-facet edges the model check
  // found, drawn over the model while its warning stands. A preference of the
  // window, kept between starts.
  bool showFaultyEdges = true;
};

// The edges the model check found faulty, as segments (pairs of points, gu):
// open edges and edges of three or more facets. Empty while no such warning stands.
struct FaultyEdges {
  std::vector<Vector3f> open, multiple;
  bool empty() const { return open.empty() && multiple.empty(); }
};

// Viewport camera.
struct Camera {
  float rotationX = 0, rotationY = 30, rotationZ = -45;  // degrees
  float panHorizontal = 0, panVertical = 0;              // gu
  float zoom = 0.01f;
  float lastMouseX = 0, lastMouseY = 0;
  bool viewHelpPending = true;
};

// The flow colour table in its two forms.
struct ColorTable {
  std::array<std::int16_t, 12> red{}, green{}, blue{};  // entry level + 1; entry 0 = (255, 0, 0)
  std::array<std::uint32_t, 11> levelColors{};          // packed red + 256 green + 65536 blue
};

// Texts the core writes for the shell's panels (legend and force panel).
struct PanelTexts {
  std::array<std::string, 11> scaleLabels;  // lblScale(0..10)
  std::string tagger = "Mach";              // lblTagger
  std::array<std::string, 19> stats;        // lblStats(0..18); values at 2,4,6,9,11,13,16,18
  std::array<std::string, 6> coefficients;  // drag, side, lift, roll, pitch, yaw; empty without a reference
  // The values are the means over the settle monitor's last window, each with
  // its swing, because the test settled in the mean (the panel widens for them).
  bool meansShown = false;
  bool legendVisible = false;               // picScale
  bool statsVisible = false;                // picStats
};

// One grid-sized float array, allocated once on huge pages (common/huge_pages.h)
// and left uninitialised (pages are touched only when written).
struct FlowArray {
  HugeFloats data;
  std::size_t size = 0;
  void allocate(std::size_t floats) {
    data = allocateHugeFloats(floats);
    size = floats;
  }
  float* get() { return data.get(); }
  const float* get() const { return data.get(); }
  float& operator[](std::size_t i) { return data[i]; }
  const float& operator[](std::size_t i) const { return data[i]; }
};

// The six arrays the front end lends to the solver libraries (about 1.86 GB).
struct FlowArrays {
  FlowArray coarseState, fineState, cellGeometry, coarseProperties, fineProperties, fluxZ;
  bool allocated() const { return coarseState.data != nullptr; }
  void allocate() {
    coarseState.allocate(grid::kStateFloats);
    fineState.allocate(grid::kStateFloats);
    cellGeometry.allocate(grid::kGeometryFloats);
    coarseProperties.allocate(grid::kStateFloats);
    fineProperties.allocate(grid::kStateFloats);
    fluxZ.allocate(grid::kStateFloats);
  }
};

// Folders below the program folder (the working folder at start-up).
struct Folders {
  std::filesystem::path programFolder;
  std::filesystem::path dat, stp, stl, tst, autoSave, guide;
};

struct Session {
  TunnelSettings settings;
  GpuCapability gpu;
  SchemeOffers schemes;  // what the libraries offered at start-up
  RunState run;
  TestResults results;
  std::vector<HistoryPoint> history;  // one point per refresh of the current test
  SettleSettings settle;
  CheckpointSettings checkpoints;
  ImportSettings modelImport;
  FacetModel model;
  FacetModel modelBackup;  // the attitude dialog's copy
  ModelValues modelValues;
  FaultyEdges faultyEdges;  // of the model as it stands, from its last check
  DisplaySettings display;
  Camera camera;
  ColorTable colors;
  PanelTexts panels;
  Folders folders;
  FlowArrays arrays;
  UiState uiState = UiState::Empty;
  bool gpuMenuEnabled = false;  // "GPU - CUDA Core" enabled by the GPU rule
  // The reserved field of the last setup/test file read (0 if none), written back
  // into every file saved with every scheme choice unchecked; a checked choice
  // takes the field over (files/setup_format.h).
  int reservedValue = 0;
  std::string logText;          // the whole log, lines separated by CR
};

}  // namespace zpr
