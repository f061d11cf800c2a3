// The flow of a test written for ParaView: both grid levels as VTK XML image data
// (.vti), the body surface as VTK XML poly data (.vtp) and a multiblock file
// (.vtm) that ties them together. Everything in SI units and metres, so the two
// levels and the body line up. A view of the results only: nothing is read back.
#pragma once

#include <functional>
#include <string>

#include "core/session.h"

namespace zpr {

// The files one export writes, full paths.
struct FlowExportFiles {
  std::string multiblock, fine, coarse, surface;
};

// The four file names for `base` (a path without extension: folder/NAME).
FlowExportFiles flowExportFiles(const std::string& base);

// Called while writing with the fraction done, 0 .. 1.
using ExportProgress = std::function<void(double)>;

// Writes the four files for the session's current flow states, each through an
// atomic write, streaming every array in slabs (the output is never held whole).
// Throws FileError when a file cannot be written. Needs the arrays allocated.
FlowExportFiles ExportFlow(const Session& s, const std::string& base, const ExportProgress& progress = {});

// Bytes the export writes in all (the benchmark compares with a plain write).
long long flowExportBytes(const Session& s);

}  // namespace zpr
