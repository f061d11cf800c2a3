// ParaView files of a test: VTK XML image data for the two levels, poly data for
// the body, a multiblock file tying them. Each data array goes into the appended
// section raw (a UInt64 byte count, then the little-endian values), gathered slab
// by slab from the solver's x-slowest memory into VTK's x-fastest order.
#include "files/flow_export.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <vector>

#include "common/grid.h"
#include "core/tunnel.h"
#include "model/file_io.h"
#include "run/si_cells.h"
#include "run/wall_states.h"

namespace zpr {
namespace {

static_assert(std::endian::native == std::endian::little, "the files are written in the host's byte order");

using grid::kInteriorCells;
constexpr int kSlabLayers = 10;  // z layers gathered per write (250 = 25 slabs)
static_assert(kInteriorCells % kSlabLayers == 0);
constexpr long long kLevelCells = 1LL * kInteriorCells * kInteriorCells * kInteriorCells;
constexpr unsigned char kHiddenCell = 32;  // vtkDataSetAttributes::HIDDENCELL

// Numbers in the XML text, independent of the process locale.
std::string number(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string xmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// One data array of a file: how the XML names it and how its bytes are produced.
struct Array {
  std::string name, type;
  int components;
  long long bytes;
  std::function<void(AtomicFile&)> write;  // the raw values, in order
};

std::string dataArrayLine(const std::string& type, const std::string& name, int components, long long offset) {
  return "<DataArray type=\"" + type + "\" Name=\"" + name + "\" NumberOfComponents=\"" + std::to_string(components) +
         "\" format=\"appended\" offset=\"" + std::to_string(offset) + "\"/>\n";
}

std::string dataArrays(const std::vector<const Array*>& arrays, const std::vector<long long>& offsets,
                       const std::vector<Array>& all, const std::string& indent) {
  std::string x;
  for (const Array* a : arrays) x += indent + dataArrayLine(a->type, a->name, a->components, offsets[a - all.data()]);
  return x;
}

// Writes a VTK XML file: `head(offsets)` builds everything up to the appended
// section from each array's offset in it, then the arrays follow in order.
void writeVtkFile(const std::string& path, const std::vector<Array>& arrays,
                  const std::function<std::string(const std::vector<long long>&)>& head) {
  std::vector<long long> offsets;
  long long at = 0;
  for (const Array& a : arrays) {
    offsets.push_back(at);
    at += 8 + a.bytes;
  }
  AtomicFile file(path);
  file.write(head(offsets));
  file.write("  <AppendedData encoding=\"raw\">\n   _");
  for (const Array& a : arrays) {
    const std::uint64_t count = static_cast<std::uint64_t>(a.bytes);
    file.write(std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
    a.write(file);
  }
  file.write("\n  </AppendedData>\n</VTKFile>\n");
  file.commit();
}

constexpr const char* kFileHead = "<?xml version=\"1.0\"?>\n<VTKFile type=\"";
constexpr const char* kFileTail = "\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";

struct LevelSpec {
  const float* state;
  const float* geometry;     // null for the coarse level
  const WallStates* walls;   // the fine level's wall cells as the refresh sees them; null for the coarse level
  double cellMetres, originMetres;
};

// Progress over the whole export, by bytes written.
struct Progress {
  const ExportProgress& report;
  long long total, done = 0;
  void add(long long bytes) {
    done += bytes;
    if (report) report(total > 0 ? double(done) / double(total) : 1.0);
  }
};

// The arrays of a level, in file order: name, VTK type, components.
struct LevelArray {
  const char* name;
  bool byte;
  int components;
};
constexpr LevelArray kLevelArrays[] = {
    {"Density", false, 1}, {"Pressure", false, 1}, {"Temperature", false, 1}, {"Velocity", false, 3},
    {"Mach", false, 1},    {"Entropy", false, 1},  {"solid", true, 1},        {"vtkGhostType", true, 1},
};
constexpr int kLevelArrayCount = int(std::size(kLevelArrays));
constexpr int kFloatArrays = 6;  // the first six are Float32, the last two UInt8

long long levelArrayBytes(const LevelArray& a) { return kLevelCells * a.components * (a.byte ? 1 : 4); }

long long levelBytes() {
  long long sum = 0;
  for (const LevelArray& a : kLevelArrays) sum += levelArrayBytes(a);
  return sum;  // five scalars and a 3-vector in Float32, two UInt8 flags
}

// One slab of z layers of every array of a level, in VTK's x-fastest order.
struct LevelSlab {
  std::vector<float> floats[kFloatArrays];
  std::vector<std::uint8_t> bytes[2];
  LevelSlab() {
    constexpr std::size_t cells = std::size_t(kSlabLayers) * kInteriorCells * kInteriorCells;
    for (int a = 0; a < kFloatArrays; ++a) floats[a].resize(cells * kLevelArrays[a].components);
    for (auto& b : bytes) b.resize(cells);
  }
  std::string_view data(int a) const {
    if (a < kFloatArrays)
      return {reinterpret_cast<const char*>(floats[a].data()), floats[a].size() * sizeof(float)};
    const auto& b = bytes[a - kFloatArrays];
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
};

// Gathers the z layers z0 .. z0 + kSlabLayers - 1 of a level: every cell is read
// once and all its values derived in SI units as CellInSi gives them (the same
// bits as the Python module's arrays).
void gatherSlab(const LevelSpec& level, const SiScales& si, int z0, LevelSlab& slab) {
  constexpr int n = kInteriorCells;
  const auto inBlock = [](int i) { return i > grid::kCoarseBlockBase && i <= grid::kCoarseBlockBase + grid::kBlockCells; };
#pragma omp parallel for schedule(static)
  for (int y = 1; y <= n; ++y) {
    // Tiles of 16 x values: the stores run along x, the loads stay within a few
    // cache lines per x row.
    for (int x0 = 1; x0 <= n; x0 += 16) {
      for (int dz = 0; dz < kSlabLayers; ++dz) {
        const int z = z0 + dz;
        for (int x = x0; x < std::min(x0 + 16, n + 1); ++x) {
          const std::size_t i = (std::size_t(dz) * n + (y - 1)) * n + (x - 1);
          const std::size_t cell = grid::stateIndex(x, y, z) / grid::kStateComponents;
          const CellSi c = CellInSi(level.walls ? RefreshedFineCell(level.state, *level.walls, cell)
                                                : level.state + cell * grid::kStateComponents,
                                    si);
          slab.floats[0][i] = c.density;
          slab.floats[1][i] = c.pressure;
          slab.floats[2][i] = c.temperature;
          for (int v = 0; v < 3; ++v) slab.floats[3][3 * i + v] = c.velocity[v];
          slab.floats[4][i] = c.mach;
          slab.floats[5][i] = c.entropy;
          const bool solid = level.geometry && level.geometry[grid::geometryIndex(x, y, z)] != grid::kFlowFlag;
          // The coarse cells under the fine level are hidden too: the fine
          // level shows that region at five times the resolution.
          const bool covered = !level.geometry && inBlock(x) && inBlock(y) && inBlock(z);
          slab.bytes[0][i] = solid ? 1 : 0;
          slab.bytes[1][i] = solid || covered ? kHiddenCell : 0;
        }
      }
    }
  }
}

// A level in one pass over its cells: each slab's part of every array goes to
// its place in the appended section, so the state is read once, not per array.
void writeLevel(const std::string& path, const LevelSpec& level, const SiScales& si, Progress& progress) {
  std::vector<long long> offsets;
  long long at = 0;
  for (const LevelArray& a : kLevelArrays) {
    offsets.push_back(at);
    at += 8 + levelArrayBytes(a);
  }
  const long long appendedBytes = at;

  const std::string extent = "0 " + std::to_string(kInteriorCells) + " 0 " + std::to_string(kInteriorCells) +
                             " 0 " + std::to_string(kInteriorCells);
  const std::string o = number(level.originMetres), d = number(level.cellMetres);
  std::string head = std::string(kFileHead) + "ImageData" + kFileTail + "  <ImageData WholeExtent=\"" + extent +
                     "\" Origin=\"" + o + " " + o + " " + o + "\" Spacing=\"" + d + " " + d + " " + d + "\">\n" +
                     "    <Piece Extent=\"" + extent + "\">\n      <PointData>\n      </PointData>\n" +
                     "      <CellData Scalars=\"Mach\" Vectors=\"Velocity\">\n";
  for (int a = 0; a < kLevelArrayCount; ++a)
    head += "        " + dataArrayLine(kLevelArrays[a].byte ? "UInt8" : "Float32", kLevelArrays[a].name,
                                      kLevelArrays[a].components, offsets[a]);
  head += "      </CellData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _";

  AtomicFile file(path);
  file.write(head);
  const long long base = static_cast<long long>(head.size());
  for (int a = 0; a < kLevelArrayCount; ++a) {
    const std::uint64_t count = static_cast<std::uint64_t>(levelArrayBytes(kLevelArrays[a]));
    file.writeAt(base + offsets[a], std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
  }
  LevelSlab slab;
  for (int z0 = 1, k = 0; z0 <= kInteriorCells; z0 += kSlabLayers, ++k) {
    gatherSlab(level, si, z0, slab);
    for (int a = 0; a < kLevelArrayCount; ++a) {
      const std::string_view bytes = slab.data(a);
      file.writeAt(base + offsets[a] + 8 + k * static_cast<long long>(bytes.size()), bytes);
      progress.add(static_cast<long long>(bytes.size()));
    }
  }
  file.writeAt(base + appendedBytes, "\n  </AppendedData>\n</VTKFile>\n");
  file.commit();
}

// Writes a plain vector's bytes in pieces of bounded size.
template <typename T, typename Fill>
void writeChunked(AtomicFile& file, long long count, int perItem, Progress& progress, Fill fill) {
  constexpr long long kChunk = 1 << 16;
  std::vector<T> buf;
  for (long long first = 0; first < count; first += kChunk) {
    const long long n = std::min(kChunk, count - first);
    buf.resize(std::size_t(n) * perItem);
    for (long long i = 0; i < n; ++i) fill(first + i, buf.data() + i * perItem);
    file.write(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size() * sizeof(T)));
    progress.add(static_cast<long long>(buf.size() * sizeof(T)));
  }
}

long long surfaceBytes(long long facets) {
  return facets * (9 * 4 + 4 + 4 + 3 * 4 + 3 * 8 + 8);  // points, two scalars, normal, connectivity, offset
}

// Each facet's pressure is the one the force integration reads, so that the
// exported pressures integrate to the program's forces.
void writeSurface(const std::string& path, const Session& s, const WallStates& walls, Progress& progress) {
  const long long nf = s.model.facetCount();
  const std::vector<FacetSi> facets = SurfaceInSi(s, walls);
  const double metres = gridUnitMetres(s.modelValues);
  std::vector<Array> arrays;
  arrays.push_back({"Points", "Float32", 3, nf * 36, [&](AtomicFile& f) {
                      writeChunked<float>(f, nf, 9, progress, [&](long long i, float* out) {
                        const Facet& t = s.model.facets[i];
                        const Vector3f v[3] = {t.v1, t.v2, t.v3};
                        for (int k = 0; k < 3; ++k) {
                          out[3 * k] = float(v[k].x * metres);
                          out[3 * k + 1] = float(v[k].y * metres);
                          out[3 * k + 2] = float(v[k].z * metres);
                        }
                      });
                    }});
  arrays.push_back({"Pressure", "Float32", 1, nf * 4, [&](AtomicFile& f) {
                      writeChunked<float>(f, nf, 1, progress, [&](long long i, float* out) {
                        out[0] = facets[std::size_t(i)].pressure;
                      });
                    }});
  arrays.push_back({"Pressure coefficient", "Float32", 1, nf * 4, [&](AtomicFile& f) {
                      writeChunked<float>(f, nf, 1, progress, [&](long long i, float* out) {
                        out[0] = facets[std::size_t(i)].coefficient;
                      });
                    }});
  arrays.push_back({"Normals", "Float32", 3, nf * 12, [&](AtomicFile& f) {
                      writeChunked<float>(f, nf, 3, progress, [&](long long i, float* out) {
                        const Vector3f n = s.model.facets[i].normal;
                        out[0] = n.x, out[1] = n.y, out[2] = n.z;
                      });
                    }});
  arrays.push_back({"connectivity", "Int64", 1, nf * 24, [&](AtomicFile& f) {
                      writeChunked<std::int64_t>(f, nf, 3, progress, [](long long i, std::int64_t* out) {
                        for (int k = 0; k < 3; ++k) out[k] = 3 * i + k;
                      });
                    }});
  arrays.push_back({"offsets", "Int64", 1, nf * 8, [&](AtomicFile& f) {
                      writeChunked<std::int64_t>(f, nf, 1, progress,
                                                 [](long long i, std::int64_t* out) { out[0] = 3 * (i + 1); });
                    }});
  writeVtkFile(path, arrays, [&](const std::vector<long long>& offsets) {
    const auto pick = [&](std::initializer_list<int> idx) {
      std::vector<const Array*> v;
      for (int i : idx) v.push_back(&arrays[i]);
      return dataArrays(v, offsets, arrays, "        ");
    };
    return std::string(kFileHead) + "PolyData" + kFileTail + "  <PolyData>\n    <Piece NumberOfPoints=\"" +
           std::to_string(3 * nf) +
           "\" NumberOfVerts=\"0\" NumberOfLines=\"0\" NumberOfStrips=\"0\" NumberOfPolys=\"" + std::to_string(nf) +
           "\">\n      <Points>\n" + pick({0}) + "      </Points>\n" +
           "      <CellData Scalars=\"Pressure\" Normals=\"Normals\">\n" + pick({1, 2, 3}) + "      </CellData>\n" +
           "      <Polys>\n" + pick({4, 5}) + "      </Polys>\n    </Piece>\n  </PolyData>\n";
  });
}

void writeMultiblock(const FlowExportFiles& files) {
  const auto name = [](const std::string& p) { return xmlEscaped(std::filesystem::path(p).filename().string()); };
  AtomicFile file(files.multiblock);
  file.write(std::string(kFileHead) + "vtkMultiBlockDataSet" + kFileTail + "  <vtkMultiBlockDataSet>\n" +
             "    <DataSet index=\"0\" name=\"fine\" file=\"" + name(files.fine) + "\"/>\n" +
             "    <DataSet index=\"1\" name=\"coarse\" file=\"" + name(files.coarse) + "\"/>\n" +
             "    <DataSet index=\"2\" name=\"surface\" file=\"" + name(files.surface) + "\"/>\n" +
             "  </vtkMultiBlockDataSet>\n</VTKFile>\n");
  file.commit();
}

}  // namespace

FlowExportFiles flowExportFiles(const std::string& base) {
  return {base + ".vtm", base + "_fine.vti", base + "_coarse.vti", base + "_surface.vtp"};
}

long long flowExportBytes(const Session& s) { return 2 * levelBytes() + surfaceBytes(s.model.facetCount()); }

FlowExportFiles ExportFlow(const Session& s, const std::string& base, const ExportProgress& progress) {
  const FlowExportFiles files = flowExportFiles(base);
  const SiScales si(s.settings);
  const double metres = gridUnitMetres(s.modelValues);
  Progress p{progress, flowExportBytes(s)};
  // Interior cell 1 of the fine level starts at -124.5 grid units, of the
  // coarse level (five grid units a cell) at -624.5.
  const WallStates walls = ReflectedWalls(s);
  writeLevel(files.fine, {s.arrays.fineState.get(), s.arrays.cellGeometry.get(), &walls, metres, -124.5 * metres},
             si, p);
  writeLevel(files.coarse, {s.arrays.coarseState.get(), nullptr, nullptr, 5 * metres, -624.5 * metres}, si, p);
  writeSurface(files.surface, s, walls, p);
  writeMultiblock(files);
  return files;
}

}  // namespace zpr
