// libzpr-gpu.so as built: its dynamic symbols, the device code inside it, and what it
// answers on a machine without an NVIDIA driver. Nothing here is linked against CUDA:
// the library is loaded by name, as the front end loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kLibrary = std::string(ZPR_BIN_DIR) + "/libzpr-gpu.so";

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T at(const std::vector<char>& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The section headers of a 64-bit ELF file by name.
struct Sections {
  std::vector<Elf64_Shdr> headers;
  std::vector<std::string> names;

  explicit Sections(const std::vector<char>& file) {
    const auto eh = at<Elf64_Ehdr>(file, 0);
    for (int i = 0; i < eh.e_shnum; ++i) headers.push_back(at<Elf64_Shdr>(file, eh.e_shoff + i * eh.e_shentsize));
    const Elf64_Shdr& strings = headers.at(eh.e_shstrndx);
    for (const Elf64_Shdr& h : headers) names.emplace_back(file.data() + strings.sh_offset + h.sh_name);
  }
  const Elf64_Shdr* find(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return &headers[i];
    return nullptr;
  }
};

// The defined symbols of the dynamic symbol table, as `nm -D --defined-only` lists them.
std::set<std::string> definedDynamicSymbols(const std::vector<char>& file) {
  const Sections sections(file);
  const Elf64_Shdr* dynsym = sections.find(".dynsym");
  std::set<std::string> names;
  if (!dynsym) return names;
  const Elf64_Shdr& strings = sections.headers.at(dynsym->sh_link);
  for (std::size_t off = dynsym->sh_offset; off + sizeof(Elf64_Sym) <= dynsym->sh_offset + dynsym->sh_size;
       off += sizeof(Elf64_Sym)) {
    const auto sym = at<Elf64_Sym>(file, off);
    if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
    names.insert(file.data() + strings.sh_offset + sym.st_name);
  }
  return names;
}

TEST(GpuLibrary, ExportsExactlyItsEightNamesUnmangled) {
  const std::vector<char> file = readFile(kLibrary);
  ASSERT_GT(file.size(), sizeof(Elf64_Ehdr)) << kLibrary;
  EXPECT_EQ(definedDynamicSymbols(file),
            (std::set<std::string>{"GP3", "GP3O2", "GS3", "cudaComp", "cudaProc", "cudaMemo", "cudaErr",
                                   "NvOptimusEnablementCuda"}));

  void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name : {"GP3", "GP3O2", "GS3", "cudaComp", "cudaProc", "cudaMemo", "cudaErr"})
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  const auto* optimus = static_cast<const std::int32_t*>(dlsym(handle, "NvOptimusEnablementCuda"));
  ASSERT_NE(optimus, nullptr);
  EXPECT_EQ(*optimus, 1);
  dlclose(handle);
}

// One entry of a CUDA fat binary: machine code or PTX for one architecture.
struct FatbinEntry {
  std::string kind;  // "sm" for machine code, "compute" for PTX
  unsigned arch;
  bool operator<(const FatbinEntry& o) const { return kind != o.kind ? kind < o.kind : arch < o.arch; }
  bool operator==(const FatbinEntry& o) const { return kind == o.kind && arch == o.arch; }
};

// Machine code as the device loads it: a CUDA ELF object (EM_CUDA, 190) whose flags
// carry the SM version in bits 8..15 and which holds the kernels. Empty when it
// is not that, else "sm".
std::string machineCodeKind(const char* payload, std::size_t size, unsigned arch) {
  const std::vector<char> elf(payload, payload + size);
  const auto eh = at<Elf64_Ehdr>(elf, 0);
  if (size < sizeof(Elf64_Ehdr) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_machine != 190 ||
      ((eh.e_flags >> 8) & 0xff) != arch)
    return "not CUDA ELF for its arch";
  const std::string text(payload, size);
  for (const char* kernel :
       {"K_reflect", "K_average", "K_faces", "K_groundQ", "K_groundP", "K_flux", "K_update", "K_flux2", "K_stage",
        "K_norm", "K_coarsen", "K_mirror", "K_restrictState", "K_restrictResidual", "K_reflectGrid",
        "K_gridResidual", "K_subtract", "K_smoothGrid", "K_prolong"})
    if (text.find(kernel) == std::string::npos) return std::string("without ") + kernel;
  return "sm";
}

// Walks the fat binaries in the .nv_fatbin section: each is a header (magic
// 0xBA55ED50, header size at byte 6, size of its entries at byte 8) followed by
// entries, each with its kind (1 PTX, 2 machine code) at byte 0, its header size at
// byte 4, its payload size at byte 8 and its architecture at byte 28.
std::vector<FatbinEntry> fatbinEntries(const std::vector<char>& file) {
  std::vector<FatbinEntry> entries;
  const Elf64_Shdr* section = Sections(file).find(".nv_fatbin");
  if (!section) return entries;
  std::size_t pos = section->sh_offset;
  const std::size_t end = section->sh_offset + section->sh_size;
  while (pos + 16 <= end) {
    if (at<std::uint32_t>(file, pos) != 0xBA55ED50u) {  // padding between fat binaries
      pos += 8;
      continue;
    }
    const std::size_t first = pos + at<std::uint16_t>(file, pos + 6);
    const std::size_t last = std::min<std::size_t>(first + at<std::uint64_t>(file, pos + 8), end);
    for (std::size_t e = first; e + 32 <= last;) {
      const auto kind = at<std::uint16_t>(file, e);
      const auto header = at<std::uint32_t>(file, e + 4);
      const auto payload = at<std::uint64_t>(file, e + 8);
      const auto arch = at<std::uint32_t>(file, e + 28);
      if (e + header + payload > last) break;
      entries.push_back({kind == 1   ? "compute"
                         : kind == 2 ? machineCodeKind(file.data() + e + header, payload, arch)
                                     : "kind " + std::to_string(kind),
                         arch});
      e += header + payload;
    }
    pos = last;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(GpuLibrary, CarriesMachineCodeAndPtxForComputeCapabilities75_86_89) {
  const std::vector<FatbinEntry> entries = fatbinEntries(readFile(kLibrary));
  std::string listed;
  for (const FatbinEntry& e : entries) listed += " " + e.kind + "_" + std::to_string(e.arch);
  std::cout << "fat binary entries:" << listed << "\n";
  EXPECT_EQ(entries, (std::vector<FatbinEntry>{
                         {"compute", 75}, {"compute", 86}, {"compute", 89}, {"sm", 75}, {"sm", 86}, {"sm", 89}}))
      << listed;
}

// On a machine with no NVIDIA driver the queries find no device, and GP3 fails at its
// first allocation before it touches any array (so null arrays are safe here).
TEST(GpuLibrary, WithoutADriverTheQueriesReturnZeroAndGp3ReportsTheRuntimeError) {
  if (void* driver = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL)) {
    dlclose(driver);
    GTEST_SKIP() << "an NVIDIA driver is installed here";
  }
  void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Query = int (*)();
  using Run = int (*)(float*, float*, float*, float, float, int, int);
  const auto query = [&](const char* name) { return reinterpret_cast<Query>(dlsym(handle, name))(); };
  EXPECT_EQ(query("cudaErr"), 0);  // before any GP3 call
  EXPECT_EQ(query("cudaComp"), 0);
  EXPECT_EQ(query("cudaProc"), 0);
  EXPECT_EQ(query("cudaMemo"), 0);
  const int error = reinterpret_cast<Run>(dlsym(handle, "GP3"))(nullptr, nullptr, nullptr, 0.1f, 1.4f, 5, 1);
  std::cout << "GP3 without a driver returns " << error << "\n";
  EXPECT_NE(error, 0);
  EXPECT_EQ(query("cudaErr"), error);
  // GS3 checks its cycles and order before the device, then fails as GP3 does.
  using Steady = int (*)(float*, float*, float*, float*, float*, float*, float, int, int, int, float, float*);
  const auto gs3 = reinterpret_cast<Steady>(dlsym(handle, "GS3"));
  EXPECT_EQ(gs3(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.4f, 0, 0, 1, 0.0f, nullptr), 0);
  EXPECT_EQ(gs3(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.4f, 3, 0, 2, 0.0f, nullptr), -2);
  EXPECT_EQ(gs3(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.4f, 3, 0, 1, 0.0f, nullptr), error);
  EXPECT_EQ(query("cudaErr"), error);
  dlclose(handle);
}

}  // namespace
