// Launch sizes of the GPU library's kernels and the indices of one thread.
//
// Shared by the CUDA kernels and by the tests' host driver, which runs every thread
// of the same grids on the CPU. Compiles as plain C++ and under nvcc.
#pragma once

#if defined(__CUDACC__)
#define ZPR_HD __host__ __device__
#else
#define ZPR_HD
#endif

namespace zpr::gpu {

struct Dim {
  unsigned x, y, z;
};

// Grid (blocks) and block (threads) sizes of one kernel launch.
struct LaunchShape {
  Dim grid;
  Dim block;
};

// The fastest launch dimension runs along z, the fastest memory index, so that
// neighbouring threads touch neighbouring memory. Each grid covers its index range
// (4 * 64 = 256 >= 250, 63 * 4 = 252 >= 250, 125 * 2 = 250); surplus threads do nothing.
inline constexpr LaunchShape kReflectLaunch{{4, 63, 125}, {64, 4, 2}};
inline constexpr LaunchShape kAverageLaunch{{1, 13, 25}, {64, 4, 2}};
inline constexpr LaunchShape kFacesLaunch{{1, 13, 6}, {64, 4, 1}};  // one z block per face
inline constexpr LaunchShape kGroundQLaunch{{4, 63, 1}, {64, 4, 1}};
inline constexpr LaunchShape kGroundPLaunch{{2, 63, 125}, {64, 4, 2}};
inline constexpr LaunchShape kFluxLaunch{{4, 63, 125}, {64, 4, 2}};
inline constexpr LaunchShape kUpdateLaunch{{4, 63, 125}, {64, 4, 2}};
inline constexpr LaunchShape kFlux2Launch = kFluxLaunch;

// One thread: its launch indices counted from 1 (i fastest), and its block's index
// along the launch's third dimension (K_faces takes its face from it).
struct Thread {
  int i, j, k;
  int blockZ;
};

// From the runtime's block index, block size and thread index (CUDA's uint3/dim3 on
// the device, Dim on the host).
template <class Index, class Size>
ZPR_HD inline Thread threadOf(const Index& block, const Size& size, const Index& thread) {
  return {int(block.x * size.x + thread.x) + 1, int(block.y * size.y + thread.y) + 1,
          int(block.z * size.z + thread.z) + 1, int(block.z)};
}

}  // namespace zpr::gpu
