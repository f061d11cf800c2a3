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
#include <filesystem>
#include <vector>

#include "common/grid.h"
#include "core/tunnel.h"
#include "model/file_io.h"
#include "run/properties.h"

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

// Free-stream references that turn the non-dimensional states into SI values.
struct Si {
  float gamma;
  double pInf, tInf, rhoInf, aInf;
  explicit Si(const TunnelSettings& t)
      : gamma(t.specificHeatRatio),
        pInf(double(t.staticPressure) * 100.0),
        tInf(t.staticTemperature),
        rhoInf(pInf / (double(t.gasConstant) * tInf)),
        aInf(std::sqrt(double(t.specificHeatRatio) * t.gasConstant * tInf)) {}
};

// One data array of a file: how the XML names it and how its bytes are produced.
struct Array {
  std::string name, type;
  int components;
  long long bytes;
  std::function<void(AtomicFile&)> write;  // the raw values, in order
};

std::string dataArrays(const std::vector<const Array*>& arrays, const std::vector<long long>& offsets,
                       const std::vector<Array>& all, const std::string& indent) {
  std::string x;
  for (const Array* a : arrays) {
    const long long off = offsets[a - all.data()];
    x += indent + "<DataArray type=\"" + a->type + "\" Name=\"" + a->name + "\" NumberOfComponents=\"" +
         std::to_string(a->components) + "\" format=\"appended\" offset=\"" + std::to_string(off) + "\"/>\n";
  }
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

enum class Quantity { Density, Pressure, Temperature, Velocity, Mach, Entropy, Solid, Ghost };

struct LevelSpec {
  const float* state;
  const float* geometry;  // null for the coarse level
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

// Mach number, P/Ps and T/Ts of a cell with the operations of the program's own
// properties (the same bits), without the two logarithms only the entropy needs.
inline void withoutEntropy(const float* q, float* out, float gamma) {
  const float rho = q[0];
  const float r = 1.0f / rho;
  const float u = r * q[1], v = r * q[2], w = r * q[3];
  const float speed2 = u * u + v * v + w * w;
  const float p = (q[4] - rho * speed2 / 2.0f) * (gamma - 1.0f);
  const float c2 = r * gamma * p;
  out[0] = std::sqrt(speed2 / c2);
  out[2] = gamma * p;
  out[3] = c2;
}

// Streams one quantity of one level, slab by slab of z layers, in VTK order.
template <typename T, int C>
void writeQuantity(AtomicFile& file, const LevelSpec& level, Quantity q, const Si& si, Progress& progress) {
  constexpr int n = kInteriorCells;
  std::vector<T> slab(std::size_t(kSlabLayers) * n * n * C);
  for (int z0 = 1; z0 <= n; z0 += kSlabLayers) {
    // Tiles of 16 x values: the stores run along x, the loads stay within a few
    // cache lines per x row.
#pragma omp parallel for schedule(static)
    for (int y = 1; y <= n; ++y) {
      float p[kPropertyCount];
      for (int x0 = 1; x0 <= n; x0 += 16) {
        for (int dz = 0; dz < kSlabLayers; ++dz) {
          for (int x = x0; x < std::min(x0 + 16, n + 1); ++x) {
          const int z = z0 + dz;
          T* out = slab.data() + ((std::size_t(dz) * n + (y - 1)) * n + (x - 1)) * C;
          const float* s = level.state + grid::stateIndex(x, y, z);
          bool solid = level.geometry && level.geometry[grid::geometryIndex(x, y, z)] != grid::kFlowFlag;
          switch (q) {
            case Quantity::Density: out[0] = T(s[0] * si.rhoInf); break;
            case Quantity::Velocity: {
              const float r = 1.0f / s[0];
              for (int c = 0; c < 3; ++c) out[c] = T(r * s[1 + c] * si.aInf);
              break;
            }
            case Quantity::Pressure:
            case Quantity::Temperature:
            case Quantity::Mach:
              withoutEntropy(s, p, si.gamma);
              out[0] = q == Quantity::Pressure      ? T(p[2] * si.pInf)
                       : q == Quantity::Temperature ? T(p[3] * si.tInf)
                                                    : T(p[0]);
              break;
            case Quantity::Entropy:
              props::DeriveCell(s, p, si.gamma);
              out[0] = T(p[4]);
              break;
            case Quantity::Solid: out[0] = T(solid ? 1 : 0); break;
            case Quantity::Ghost: {
              // The coarse cells under the fine level are hidden too: the fine
              // level shows that region at five times the resolution.
              const auto inBlock = [](int i) {
                return i > grid::kCoarseBlockBase && i <= grid::kCoarseBlockBase + grid::kBlockCells;
              };
              const bool covered = !level.geometry && inBlock(x) && inBlock(y) && inBlock(z);
              out[0] = T(solid || covered ? kHiddenCell : 0);
              break;
            }
          }
          }
        }
      }
    }
    const std::size_t bytes = slab.size() * sizeof(T);
    file.write(std::string_view(reinterpret_cast<const char*>(slab.data()), bytes));
    progress.add(static_cast<long long>(bytes));
  }
}

std::vector<Array> levelArrays(const LevelSpec& level, const Si& si, Progress& progress) {
  std::vector<Array> arrays;
  const auto add = [&](const char* name, Quantity q, bool byte, int components) {
    const long long bytes = kLevelCells * components * (byte ? 1 : 4);
    Array a{name, byte ? "UInt8" : "Float32", components, bytes, {}};
    if (byte)
      a.write = [&level, &si, &progress, q](AtomicFile& f) {
        writeQuantity<std::uint8_t, 1>(f, level, q, si, progress);
      };
    else if (components == 3)
      a.write = [&level, &si, &progress, q](AtomicFile& f) { writeQuantity<float, 3>(f, level, q, si, progress); };
    else
      a.write = [&level, &si, &progress, q](AtomicFile& f) { writeQuantity<float, 1>(f, level, q, si, progress); };
    arrays.push_back(std::move(a));
  };
  add("Density", Quantity::Density, false, 1);
  add("Pressure", Quantity::Pressure, false, 1);
  add("Temperature", Quantity::Temperature, false, 1);
  add("Velocity", Quantity::Velocity, false, 3);
  add("Mach", Quantity::Mach, false, 1);
  add("Entropy", Quantity::Entropy, false, 1);
  add("solid", Quantity::Solid, true, 1);
  add("vtkGhostType", Quantity::Ghost, true, 1);
  return arrays;
}

long long levelBytes() {
  return kLevelCells * (8 * 4 + 2);  // five scalars and a 3-vector in Float32, two UInt8 flags
}

void writeLevel(const std::string& path, const LevelSpec& level, const Si& si, Progress& progress) {
  const std::vector<Array> arrays = levelArrays(level, si, progress);
  const std::string extent = "0 " + std::to_string(kInteriorCells) + " 0 " + std::to_string(kInteriorCells) +
                             " 0 " + std::to_string(kInteriorCells);
  const std::string o = number(level.originMetres), d = number(level.cellMetres);
  writeVtkFile(path, arrays, [&](const std::vector<long long>& offsets) {
    std::vector<const Array*> all;
    for (const Array& a : arrays) all.push_back(&a);
    return std::string(kFileHead) + "ImageData" + kFileTail + "  <ImageData WholeExtent=\"" + extent +
           "\" Origin=\"" + o + " " + o + " " + o + "\" Spacing=\"" + d + " " + d + " " + d + "\">\n" +
           "    <Piece Extent=\"" + extent + "\">\n      <PointData>\n      </PointData>\n" +
           "      <CellData Scalars=\"Mach\" Vectors=\"Velocity\">\n" + dataArrays(all, offsets, arrays, "        ") +
           "      </CellData>\n    </Piece>\n  </ImageData>\n";
  });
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

// The pressure ratio p/p-infinity at a facet: the fine cell of its centroid, ties
// to the even index, as the force integration samples it. NaN outside the tunnel.
float facetPressureRatio(const Session& s, int f, float gamma) {
  const Vector3f c = s.model.centroids[f];
  const float cx = std::nearbyint(c.x + 125.0f), cy = std::nearbyint(c.y + 125.0f),
              cz = std::nearbyint(c.z + 125.0f);
  constexpr int n = grid::kCells;
  if (!(cx >= 0 && cx < n && cy >= 0 && cy < n && cz >= 0 && cz < n)) return std::nanf("");
  float p[kPropertyCount];
  props::DeriveCell(s.arrays.fineState.get() + grid::stateIndex(int(cx), int(cy), int(cz)), p, gamma);
  return p[2];
}

void writeSurface(const std::string& path, const Session& s, const Si& si, Progress& progress) {
  const long long nf = s.model.facetCount();
  const double metres = gridUnitMetres(s.modelValues);
  const double cpScale = 0.5 * si.gamma * double(s.settings.machNumber) * s.settings.machNumber;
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
                        out[0] = float(facetPressureRatio(s, int(i), si.gamma) * si.pInf);
                      });
                    }});
  arrays.push_back({"Pressure coefficient", "Float32", 1, nf * 4, [&](AtomicFile& f) {
                      writeChunked<float>(f, nf, 1, progress, [&](long long i, float* out) {
                        out[0] = float((facetPressureRatio(s, int(i), si.gamma) - 1.0) / cpScale);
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
  const Si si(s.settings);
  const double metres = gridUnitMetres(s.modelValues);
  Progress p{progress, flowExportBytes(s)};
  // Interior cell 1 of the fine level starts at -124.5 grid units, of the
  // coarse level (five grid units a cell) at -624.5.
  writeLevel(files.fine, {s.arrays.fineState.get(), s.arrays.cellGeometry.get(), metres, -124.5 * metres}, si, p);
  writeLevel(files.coarse, {s.arrays.coarseState.get(), nullptr, 5 * metres, -624.5 * metres}, si, p);
  writeSurface(files.surface, s, si, p);
  writeMultiblock(files);
  return files;
}

}  // namespace zpr
