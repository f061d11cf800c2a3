// The two-level tunnel grid shared by the front end and both solver libraries.
//
// Each level is a 252^3 array of cells (1..250 interior, 0 and 251 ghost layers),
// x slowest, then y, then z, then the per-cell component. Lengths are in grid
// units (the edge of one fine cell); the coarse level's cells are five times
// larger and its cells 101..150 on every axis (the coarse block) cover the fine
// interior.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zpr::grid {

inline constexpr int kCells = 252;          // cells per axis, ghost layers included
inline constexpr int kFirstInterior = 1;
inline constexpr int kLastInterior = 250;
inline constexpr int kHighGhost = 251;
inline constexpr int kInteriorCells = 250;  // the tunnel resolution stored in files

inline constexpr int kStateComponents = 5;     // FlowState: rho, rho u, rho v, rho w, rho E
inline constexpr int kGeometryComponents = 4;  // CellGeometry: flag, nx, ny, nz

inline constexpr std::size_t kCellCount = std::size_t(kCells) * kCells * kCells;
inline constexpr std::size_t kStateFloats = kCellCount * kStateComponents;
inline constexpr std::size_t kGeometryFloats = kCellCount * kGeometryComponents;
inline constexpr std::size_t kStateBytes = kStateFloats * sizeof(float);        // 320,060,160
inline constexpr std::size_t kGeometryBytes = kGeometryFloats * sizeof(float);  // 256,048,128

// FlowState components.
enum StateComponent : int { kDensity = 0, kMomentumX = 1, kMomentumY = 2, kMomentumZ = 3, kEnergy = 4 };
// CellGeometry components.
enum GeometryComponent : int { kFlag = 0, kNormalX = 1, kNormalY = 2, kNormalZ = 3 };

// CellGeometry flag values written by the mesh. Only kWallFlag means anything to the solver.
inline constexpr float kSolidFlag = 0.0f;
inline constexpr float kWallFlag = 1.0f;
inline constexpr float kFlowFlag = 3.0f;

// Strides in floats.
inline constexpr std::size_t kStateStrideZ = kStateComponents;
inline constexpr std::size_t kStateStrideY = kStateStrideZ * kCells;  // 1,260
inline constexpr std::size_t kStateStrideX = kStateStrideY * kCells;  // 317,520
inline constexpr std::size_t kGeometryStrideZ = kGeometryComponents;
inline constexpr std::size_t kGeometryStrideY = kGeometryStrideZ * kCells;  // 1,008
inline constexpr std::size_t kGeometryStrideX = kGeometryStrideY * kCells;  // 254,016

// Flat index of element (x, y, z, c) of an array with `components` floats per cell.
constexpr std::size_t flatIndex(int x, int y, int z, int c, int components) {
  return ((std::size_t(x) * kCells + std::size_t(y)) * kCells + std::size_t(z)) * std::size_t(components) +
         std::size_t(c);
}
constexpr std::size_t stateIndex(int x, int y, int z, int c = 0) { return flatIndex(x, y, z, c, kStateComponents); }
constexpr std::size_t geometryIndex(int x, int y, int z, int c = 0) {
  return flatIndex(x, y, z, c, kGeometryComponents);
}
constexpr std::size_t cellIndex(int x, int y, int z) { return flatIndex(x, y, z, 0, 1); }

// Level nesting on one axis.
inline constexpr int kCoarseBlockBase = 100;  // coarse cell 100 + m covers fine cells 5m-4 .. 5m
inline constexpr int kCoarseLowFace = 100;    // coarse neighbour of the fine low ghost face
inline constexpr int kCoarseHighFace = 151;   // coarse neighbour of the fine high ghost face
inline constexpr int kBlockCells = 50;        // coarse block cells per axis
inline constexpr int kRatio = 5;              // fine cells per coarse cell on an axis

// Coarse cell that holds fine cell n (n in 1..250): 100 + ceil(n / 5).
constexpr int fineToCoarse(int n) { return kCoarseBlockBase + (n + kRatio - 1) / kRatio; }
// First and last fine cell covered by coarse cell c (c in 101..150).
constexpr int coarseToFineFirst(int c) { return kRatio * (c - kCoarseBlockBase) - (kRatio - 1); }
constexpr int coarseToFineLast(int c) { return kRatio * (c - kCoarseBlockBase); }

// A model coordinate's fine cell offset: c + 125 (rounded by the caller's rule).
inline constexpr int kCentreIndex = 125;

static_assert(stateIndex(1, 2, 3, 4) == 320059);
static_assert(kStateBytes == 320060160u);
static_assert(kGeometryBytes == 256048128u);
static_assert(fineToCoarse(1) == 101 && fineToCoarse(5) == 101 && fineToCoarse(246) == 150 &&
              fineToCoarse(250) == 150 && fineToCoarse(125) == 125);
static_assert(coarseToFineFirst(101) == 1 && coarseToFineLast(150) == 250);

}  // namespace zpr::grid
