// Writes the small setups the sweep tests run: N spheres of 1 km at Mach
// numbers from 0.5 up, each run two or three solver steps long.
//   make_sweep_setups FOLDER N
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/batch_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: make_sweep_setups FOLDER N\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const zpr::FacetModel sphere = zpr::testing::RefinedSphere(20);
  const int n = std::atoi(argv[2]);
  for (int i = 0; i < n; ++i) {
    const float mach = 0.5f + 0.5f * float(i);
    zpr::testing::WriteSetup(folder / ("sphere-" + std::to_string(i + 1) + ".stp"), sphere,
                             {.mach = mach, .diameter = 1000, .timeStep = 5, .stopTime = 0.006f});
  }
  return 0;
}
