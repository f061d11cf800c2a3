// Prints the number of solver steps each setup file's test takes from its run
// time to its stop time, one "STEPS FILE" line per file, so that a scheduler's
// time limit can be sized before a sweep is submitted:
//   zpr-setup-steps SETUP.stp...
// An unstable run is repeated one stability higher, which takes more steps; the
// count is that of the stored stability.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "core/tunnel.h"
#include "run/time_step.h"
#include "files/setup_format.h"
#include "model/file_io.h"

namespace {

// The steps of one setup, or -1 (reported) when the file cannot be read.
long long setupSteps(const std::string& file) {
  zpr::Session s;
  try {
    zpr::InputFile in(file);
    zpr::SetupRead read = zpr::readSetupPart(in, "stp", true, 0);
    if (read.verdict != zpr::HeaderVerdict::Accepted) {
      std::fprintf(stderr, "zpr-setup-steps: %s: not a setup file of this program\n", file.c_str());
      return -1;
    }
    zpr::commitSetupRecord(s, std::move(read.record));
  } catch (const zpr::FileError& e) {
    std::fprintf(stderr, "zpr-setup-steps: %s: cannot read (error #%d)\n", file.c_str(), e.number);
    return -1;
  }
  const zpr::TimeStepQuantities q = zpr::ComputeTimeStep(s);
  const double left = double(s.settings.stopTime) - double(s.settings.runTime);
  if (!(q.solverTimeStep > 0) || !(left > 0)) return 0;
  return static_cast<long long>(std::ceil(left / double(q.solverTimeStep)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: zpr-setup-steps SETUP.stp...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const long long steps = setupSteps(argv[i]);
    if (steps < 0) {
      status = 1;
      continue;
    }
    std::printf("%lld %s\n", steps, argv[i]);
  }
  return status;
}
