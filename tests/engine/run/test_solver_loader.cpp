// The one solver-library loader of the window, zpr-run and the Python module:
// a given folder first, then beside the program, then the loader's search path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "run/run.h"
#include "support/temp_folder.h"

namespace zpr {
namespace {

namespace fs = std::filesystem;

const fs::path kBesideProgram = fs::weakly_canonical(fs::path(ZPR_BIN_DIR) / settings::kCpuLibrary);

// The file the code at `address` was loaded from.
fs::path fileOf(void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return fs::weakly_canonical(info.dli_fname);
}

TEST(SolverLoader, AFolderHoldingTheLibraryWinsOverTheCopyBesideTheProgram) {
  ASSERT_TRUE(fs::exists(kBesideProgram));
  testing::TempFolder folder("zpr-solver-folder");
  const fs::path copy = folder.path / settings::kCpuLibrary;
  fs::copy_file(kBesideProgram, copy);

  EXPECT_EQ(LocateSolverLibrary(settings::kCpuLibrary, folder.path), fs::weakly_canonical(copy));
  const SolverBinding binding = DefaultSolverBinding(folder.path);
  EXPECT_EQ(fileOf(reinterpret_cast<void*>(binding.cpu("HT3"))), fs::weakly_canonical(copy));
  // Without a folder the copy beside the program serves.
  EXPECT_EQ(fileOf(reinterpret_cast<void*>(DefaultSolverBinding().cpu("HT3"))), kBesideProgram);
}

TEST(SolverLoader, AFolderWithoutTheLibraryFallsBackToTheProgramsOwn) {
  testing::TempFolder empty("zpr-solver-empty");
  EXPECT_EQ(LocateSolverLibrary(settings::kCpuLibrary, empty.path), kBesideProgram);
  EXPECT_EQ(LocateSolverLibrary(settings::kCpuLibrary, empty.path / "missing"), kBesideProgram);
  EXPECT_EQ(LocateSolverLibrary(settings::kCpuLibrary), kBesideProgram);
}

TEST(SolverLoader, ALibraryFoundNowhereOrBrokenIsRefusedWithWhatTheLoaderSaid) {
  testing::TempFolder folder("zpr-solver-broken");
  std::ofstream(folder.path / "libzpr-broken.so") << "not a library";
  struct Row {
    const char* name;
    const char* said;  // a part of the message
  };
  const Row rows[] = {
      {"libzpr-none.so", "libzpr-none.so: "},
      // A broken copy says more than "not found": its own path and the complaint.
      {"libzpr-broken.so", "/libzpr-broken.so: "},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LocateSolverLibrary(r.name, folder.path), fs::path()) << r.name;
    try {
      OpenSolverLibrary(r.name, folder.path);
      ADD_FAILURE() << r.name << ": no error raised";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, err::kFileNotFound) << r.name;
      EXPECT_EQ(std::string(e.what()).rfind(std::string(r.name) + ": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.said, std::string(r.name).size()), std::string::npos) << e.what();
    }
  }
  // A broken copy of a library that exists elsewhere does not hide the good one.
  std::ofstream(folder.path / settings::kCpuLibrary) << "not a library";
  EXPECT_EQ(LocateSolverLibrary(settings::kCpuLibrary, folder.path), kBesideProgram);
}

// Stand-ins for the CPU library, with and without the second-order entries: the
// binding offers the second order only where the library has it, and a run
// asked for it elsewhere is refused with the line the window logs.
TEST(SolverLoader, TheSecondOrderIsOfferedOnlyByALibraryThatExportsIt) {
  const std::string missing =
      "Second-Order Accuracy not offered by libzpr-cpu.so (no ST3O2, HT3O2): first order only.";
  struct Row {
    const char* folder;
    bool offered;
  };
  for (const Row& r : {Row{ZPR_STAND_IN_CPU_FIRST, false}, Row{ZPR_STAND_IN_CPU_SECOND, true}}) {
    SCOPED_TRACE(r.folder);
    const fs::path library = fs::weakly_canonical(fs::path(r.folder) / settings::kCpuLibrary);
    const SchemeOffers entries = QuerySchemes(false, r.folder);
    const SchemeChoice& order = ChoiceOf(SchemeChoiceId::Order);
    EXPECT_EQ(entries.cpu[0], r.offered);
    EXPECT_EQ(entries.gpu, (std::array<bool, kSchemeChoiceCount>{}));  // no device: the GPU library is not asked
    const std::vector<std::string> lines = SchemeMissingLines(entries, false);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), missing), r.offered ? 0 : 1);
    for (Processor p : {Processor::SingleCore, Processor::MultiCore}) {
      EXPECT_TRUE(SchemeOffered(entries, p, Scheme{1, 0}));
      EXPECT_EQ(SchemeOffered(entries, p, Scheme{2, 0}), r.offered);
      EXPECT_EQ(ChoiceOffered(entries, p, order), r.offered);
    }

    const SolverBinding binding = DefaultSolverBinding(r.folder);
    EXPECT_EQ(fileOf(reinterpret_cast<void*>(binding.cpu("HT3"))), library);
    for (const char* entry : {"ST3O2", "HT3O2"}) {
      if (r.offered) {
        EXPECT_EQ(fileOf(reinterpret_cast<void*>(binding.cpu(entry))), library) << entry;
        continue;
      }
      try {
        binding.cpu(entry);
        ADD_FAILURE() << entry << ": bound from a library without it";
      } catch (const RunError& e) {
        EXPECT_EQ(e.number, err::kEntryPointNotFound);
        EXPECT_EQ(e.what(), missing);
      }
    }
  }
  // Order 3 is offered nowhere; the entry names follow processor and order.
  SchemeOffers all;
  all.cpu.fill(true);
  all.gpu.fill(true);
  EXPECT_FALSE(SchemeOffered(all, Processor::MultiCore, Scheme{3, 0}));
  EXPECT_FALSE(SchemeOffered(all, Processor::MultiCore, Scheme{1, 2}));
  EXPECT_EQ(SolverEntryName(Processor::SingleCore, {1, 0}), "ST3");
  EXPECT_EQ(SolverEntryName(Processor::MultiCore, {2, 0}), "HT3O2");
  EXPECT_EQ(SolverEntryName(Processor::Gpu, {2, 0}), "GP3O2");
  // The steady entries take the order as an argument.
  for (int order : {1, 2}) {
    EXPECT_EQ(SolverEntryName(Processor::SingleCore, {order, 1}), "SS3");
    EXPECT_EQ(SolverEntryName(Processor::MultiCore, {order, 1}), "HS3");
    EXPECT_EQ(SolverEntryName(Processor::Gpu, {order, 1}), "GS3");
  }
}

}  // namespace
}  // namespace zpr
