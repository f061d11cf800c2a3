// Flow initialisation, time step, solver entry points and results of the engine.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/session.h"
#include "core/tunnel.h"
#include "run/time_step.h"

namespace zpr {

// Free-stream state (rho, rho u, rho v, rho w, rho E) for the current settings.
std::array<float, 5> FreeStream(const TunnelSettings& t);
void InitFlow(Session& s);

// Solver entry points, as the libraries export them.
using CpuEntry = int (*)(float*, float*, float*, float*, float*, float*, float, float, int, int);
using GpuEntry = int (*)(float*, float*, float*, float, float, int, int);
// The steady mode's entries (SS3, HS3, GS3): coarse, fine, geometry, the three
// scratch arrays, gamma, cycles, ground, order, CFL number (0: the library's),
// residual figures (kResidualFigures a cycle). 0 after all cycles, -1 when the
// library's buffers cannot be had, -2 for an order it does not run.
using SteadyEntry = int (*)(float*, float*, float*, float*, float*, float*, float, int, int, int, float, float*);

// The entry point of a processor for a scheme: ST3, HT3 or GP3 for the first
// order, ST3O2, HT3O2 or GP3O2 for the second, SS3, HS3 or GS3 for steady flow
// (at either order).
std::string SolverEntryName(Processor processor, const Scheme& scheme);
bool IsSteadyEntry(const std::string& name);

// Where a run gets its solver entry points. The default loads the libraries by
// name; tests inject their own. Both throw RunError on failure; a missing
// scheme choice's entry is reported as the library offering the choice
// unchecked only.
struct SolverBinding {
  std::function<CpuEntry(const std::string& name)> cpu;        // "ST3", "HT3", "ST3O2" or "HT3O2"
  std::function<GpuEntry(const std::string& name)> gpu;        // "GP3" or "GP3O2"
  std::function<SteadyEntry(const std::string& name)> steady;  // "SS3", "HS3" or "GS3"
};
// The solver libraries are looked for in `folder` when it is given and holds the
// library, then beside the program, then on the loader's search path.
SolverBinding DefaultSolverBinding(const std::filesystem::path& folder = {});
// Opens a solver library by name from those places; throws
// RunError(err::kFileNotFound) naming the loader's complaint about the first
// file found (a broken copy), or else about the name.
void* OpenSolverLibrary(const char* name, const std::filesystem::path& folder = {});
// The file a solver library is loaded from, found the same way; empty when it
// cannot be loaded.
std::filesystem::path LocateSolverLibrary(const char* name, const std::filesystem::path& folder = {});
// The scheme choices the libraries offer, each library found as the binding
// finds it; the GPU library is asked only with `gpuDevice` (without a device it
// is never bound). A library that cannot be loaded offers none.
SchemeOffers QuerySchemes(bool gpuDevice, const std::filesystem::path& folder = {});
// Whether a run on `processor` can have the choice checked, and the whole scheme.
bool ChoiceOffered(const SchemeOffers& offers, Processor processor, const SchemeChoice& choice);
bool SchemeOffered(const SchemeOffers& offers, Processor processor, const Scheme& scheme);
// "Second-Order Accuracy not offered by libzpr-cpu.so (no ST3O2, HT3O2): first
// order only.": what a run on `processor` with the choice checked is refused with.
std::string SchemeMissingLine(const SchemeChoice& choice, Processor processor);
// That line for each library in use and each choice it lacks.
std::vector<std::string> SchemeMissingLines(const SchemeOffers& offers, bool gpuDevice);
// The GPU query through libzpr-gpu.so; all zero when absent.
GpuCapability QueryGpu();
// The same query through the library at `file`; all zero when it cannot be
// loaded, lacks one of the three exports or reports no device.
GpuCapability QueryGpuLibrary(const std::filesystem::path& file);

// Results.
// The five display properties (Mach, rho/rhos, p/ps, T/Ts, dS/cv) of one cell's
// conserved state, as the refresh derives them.
std::array<float, kPropertyCount> CellProperties(const float* state, float gamma);
void MirrorWallCells(Session& s);
void ExchangeLevels(Session& s);
void IntegrateForces(Session& s);
// The flow part of a refresh: wall reflection, level exchange, properties with
// their ranges, forces and moments, then each property replaced by its colour
// level. Returns false when a property had no range: it and those after it keep
// their raw values. A complete refresh also checks "Bad Cells Black" in place of
// two-sided lighting and paints the facets' flow colours of the shown property,
// whoever drives the run (a test file holds those colours); the texts of the
// legend and the force panel are the window's (app/result_panels.h).
// Throws RunError(err::kUnstable).
bool RefreshFlow(Session& s);
// Whether the shown property has a range, and so a legend.
bool ShownPropertyHasLegend(const Session& s);
// The flow colour table.
void FillColorTable(ColorTable& t);
// Fills model.facetColors with the colour of the fine-cell level of shownProperty
// at each facet centroid (clip = badCellsBlack); a centroid outside the array or a
// level that is not a number gives black. Does nothing without the fine properties.
// The window rebuilds the model list afterwards.
void ColorFacetsByFlow(Session& s);


}  // namespace zpr
