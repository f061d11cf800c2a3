// The steady mode's local time step of one cell, shared by the finest grids and the
// coarser ones (and the GPU kernels: common/steady_cells.h).
#pragma once

#include "common/steady_cells.h"

namespace zpr::solver {

using steady::localStep;

}  // namespace zpr::solver
