// Writes a few closed sample bodies as STL files (lengths in metres), the
// sample setup and a smoke-test setup into the folder given as the first
// argument, for people to try the program and zpr-run with:
//   make_samples <folder>
// Three binary files carry a colour in their header; one body is ASCII, and
// once more an OBJ file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/session.h"
#include "files/setup_format.h"
#include "model/bodies.h"
#include "model/file_io.h"
#include "model/model.h"
#include "model/stl_file.h"
#include "model/stl_parse.h"

namespace {

bool writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_samples: cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

std::string binary(zpr::FacetModel m, int red, int green, int blue) {
  m.red = red;
  m.green = green;
  m.blue = blue;
  return zpr::encodeBinaryStl(m, 1.0f, 1.0f);
}

std::string ascii(const zpr::FacetModel& m, const std::string& name) {
  std::string text = "solid " + name + "\r\n";
  for (const zpr::Facet& f : m.facets) zpr::appendAsciiFacet(text, f, 1.0f);
  return text + "endsolid " + name + "\r\n";
}

// The model as an OBJ file, the way many exporters write one: each facet's
// three vertices, then the face naming them by relative indices.
std::string obj(const zpr::FacetModel& m, const std::string& name) {
  std::string text = "# " + name + ", lengths in metres\no " + name + "\n";
  char line[128];
  for (const zpr::Facet& f : m.facets) {
    for (const zpr::Vector3f& v : {f.v1, f.v2, f.v3}) {
      std::snprintf(line, sizeof line, "v %.7g %.7g %.7g\n", v.x, v.y, v.z);
      text += line;
    }
    text += "f -3 -2 -1\n";
  }
  return text;
}

// Writes the session as a setup file.
bool writeSetup(const std::filesystem::path& file, const zpr::Session& s) {
  try {
    zpr::writeLayoutFile(s, file.string(), false);
  } catch (const zpr::FileError& e) {
    std::fprintf(stderr, "make_samples: cannot write %s (error #%d)\n", file.c_str(), e.number);
    return false;
  }
  std::printf("%s (%zu facets)\n", file.c_str(), s.model.facets.size());
  return true;
}

// The sample setup as a person makes it in the window: sphere.stl loaded as
// Load Model does (its bounding sphere scaled to 240 grid units, 1 m across
// as the Dimensions dialog reads it), refined as Refine Surface does, Mach 2 on
// Medium. The stop time is a first look, about 680 solver steps (a few minutes
// on two cores): the bow shock forms ahead of the body; the forces are far from
// settled.
bool writeSampleSetup(const std::filesystem::path& file, const std::filesystem::path& sphereStl) {
  zpr::Session s;
  try {
    zpr::ReadStlFile(s, sphereStl.string(), zpr::StlFormat::Binary);
  } catch (const zpr::StlError& e) {
    std::fprintf(stderr, "make_samples: %s does not read back (error #%d)\n", sphereStl.c_str(), e.number);
    return false;
  } catch (const zpr::FileError& e) {
    std::fprintf(stderr, "make_samples: cannot read %s (error #%d)\n", sphereStl.c_str(), e.number);
    return false;
  }
  zpr::refineModel(s.model, s.modelValues.unitStep);
  s.settings.machNumber = 2.0f;
  s.settings.stability = 2;
  s.settings.stopTime = 0.0008f;
  s.settings.timeStep = 0.05f;  // a refresh every 50 us: 16 progress lines
  return writeSetup(file, s);
}

// A setup for checking an installation, not for results: a sphere 7 grid units
// across (7 fine cells in a tunnel sized for a 1 m body), about forty solver
// steps. Its forces mean nothing.
bool writeSmokeSetup(const std::filesystem::path& file) {
  zpr::Session s;
  s.model = zpr::bodies::icosphere(3.5f, 2);
  zpr::refineModel(s.model, 1.0f);
  s.modelValues.modelDiameter = 1.0f;
  s.settings.machNumber = 2.0f;
  s.settings.stopTime = 0.00005f;
  s.settings.timeStep = 0.01f;  // a refresh every 10 us: five progress lines
  return writeSetup(file, s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "make_samples: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  namespace b = zpr::bodies;
  bool ok = true;
  // A sphere 1 m across.
  ok &= writeFile(folder / "sphere.stl", binary(b::sphere(0.5f, 24, 48), 155, 155, 255));
  // A cone 1 m long, 0.5 m across its base, its tip into the flow.
  ok &= writeFile(folder / "cone.stl", binary(b::cone(1.0f, 0.25f, 64), 255, 160, 60));
  // A straight wing of NACA 0012 section, chord 1 m, span 2 m.
  ok &= writeFile(folder / "wing.stl", binary(b::wing(1.0f, 2.0f, 0.12f, 60), 120, 200, 120));
  // An airship hull 2 m long and 0.5 m thick, as ASCII.
  ok &= writeFile(folder / "airship_ascii.stl", ascii(b::ellipsoid(1.0f, 0.25f, 0.25f, 24, 48), "airship"));
  // The same hull as an OBJ file, for Load Model > Mesh.
  ok &= writeFile(folder / "airship.obj", obj(b::ellipsoid(1.0f, 0.25f, 0.25f, 24, 48), "airship"));
  ok &= writeSampleSetup(folder / "sample.stp", folder / "sphere.stl");
  ok &= writeSmokeSetup(folder / "smoke.stp");
  return ok ? 0 : 1;
}
