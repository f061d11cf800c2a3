// Writes the small setups the sweep tests run: N spheres of 1 km at Mach
// numbers from 0.5 up, each run two or three solver steps long. The first three
// are named as --vary names them, 18, 19 and 25 characters long (a table row
// must stay one line for each); with LONG, the last one runs about ten times as
// long, so that a test can stop it in the middle.
//   make_sweep_setups FOLDER N [LONG]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/batch_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "LONG") == 0)) {
    std::fprintf(stderr, "Usage: make_sweep_setups FOLDER N [LONG]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const zpr::FacetModel sphere = zpr::testing::RefinedSphere(20);
  const int n = std::atoi(argv[2]);
  const bool longLast = argc == 4;
  const char* const names[] = {"sphere-1_mach0.5_0", "sphere-2_mach1.0_p0", "sphere-3_mach1.5_pitch2.5"};
  for (int i = 0; i < n; ++i) {
    const float mach = 0.5f + 0.5f * float(i);
    const std::string name = i < 3 ? names[i] : "sphere-" + std::to_string(i + 1);
    const float stop = longLast && i == n - 1 ? 0.06f : 0.006f;
    zpr::testing::WriteSetup(folder / (name + ".stp"), sphere,
                             {.mach = mach, .diameter = 1000, .timeStep = 5, .stopTime = stop});
  }
  return 0;
}
