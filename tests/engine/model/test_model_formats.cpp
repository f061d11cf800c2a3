// Model files beyond STL read by the one entry behind Load Model and
// Model.load: mesh formats written here read back as the same facets as the
// same body in STL, CAD bodies written with OpenCASCADE come in closed and
// outward at the chosen deflection, and bad files are refused by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>

#include "model/bodies.h"
#include "model/mesh_formats.h"
#include "model/model_file.h"
#include "model/stl_file.h"
#include "model/stl_parse.h"
#include "support/bodies.h"
#include "support/model_fixture.h"
#include "support/model_writers.h"

namespace zpr::testing {
namespace {

// TempDirTest supplies path and writeFile, so tests that must put files on disk run under this
// fixture; the checks on names alone use a plain TEST and touch no disk.
class ModelFormats : public TempDirTest {};

// The volume the facets enclose (divergence theorem), in grid units cubed:
// positive when they face outwards.
double enclosedVolume(const FacetModel& m) {
  double v = 0;
  // Each facet adds the signed volume of the tetrahedron it spans with the origin, v1 · (v2 × v3)
  // / 6. For (1,0,0), (0,1,0), (0,0,1) that is 1/6. In a closed body the parts outside it cancel,
  // so the sum doesn't depend on where the origin lies; an open body has no such guarantee.
  for (const Facet& f : m.facets)
    v += (double(f.v1.x) * (double(f.v2.y) * f.v3.z - double(f.v2.z) * f.v3.y) -
          double(f.v1.y) * (double(f.v2.x) * f.v3.z - double(f.v2.z) * f.v3.x) +
          double(f.v1.z) * (double(f.v2.x) * f.v3.y - double(f.v2.y) * f.v3.x)) /
         6.0;
  return v;
}

// The tolerance is absolute and holds for each axis by itself. EXPECT rather than ASSERT lets one
// call report every axis that is off, with the text that names the row and the facet.
void expectNear(Vector3f a, Vector3f b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The STL reading of a body is the yardstick, and both sides go through ReadModelFile, so both get
// the same scaling. Facets are compared index by index, which means that writers and readers must
// keep their order as well as their shape.
TEST_F(ModelFormats, EveryMeshFormatReadsBackAsTheSameFacetsAsTheBodyInStl) {
  struct Body {
    const char* name;
    FacetModel model;
  };
  const Body bodies[] = {
      {"cube", Cube({0.5f, -1.0f, 2.0f}, 3.0f)},
      {"sphere", bodies::sphere(0.5f, 10, 20)},
  };
  struct Format {
    const char* file;
    // A plain function pointer suffices because the lambdas below capture nothing; they bring
    // writers with and without a binary flag to one signature.
    std::string (*bytes)(const FacetModel&);
  };
  const Format formats[] = {
      {"body.obj", [](const FacetModel& m) { return ObjText(m); }},
      // A whole last line without its line end is no sign of a cut.
      {"unended.obj", [](const FacetModel& m) { const std::string t = ObjText(m); return t.substr(0, t.size() - 1); }},
      {"body.OBJ", [](const FacetModel& m) { return ObjText(m); }},
      {"body.ply", [](const FacetModel& m) { return PlyBytes(m, false); }},
      {"binary.ply", [](const FacetModel& m) { return PlyBytes(m, true); }},
      {"body.off", [](const FacetModel& m) { return OffText(m); }},
      {"body.3mf", [](const FacetModel& m) { return ThreeMfBytes(m); }},
      {"body.gltf", [](const FacetModel& m) { return GltfBytes(m, false); }},
      {"body.glb", [](const FacetModel& m) { return GltfBytes(m, true); }},
  };
  for (const Body& body : bodies) {
    // One reading of the STL file serves as the reference for every format of this body.
    Session stl;
    EXPECT_EQ(ReadModelFile(stl, writeFile(std::string(body.name) + ".stl", encodeBinaryStl(body.model, 1, 1))),
              ModelFormat::Stl);
    for (const Format& format : formats) {
      const std::string row = std::string(body.name) + " as " + format.file;
      SCOPED_TRACE(row);
      Session s;
      // No row expects Stl, so this start value can't pass the format check below by accident.
      ModelFormat read = ModelFormat::Stl;
      try {
        read = ReadModelFile(s, writeFile(format.file, format.bytes(body.model)));
      } catch (const ModelFileError& e) {
        // A refusal is recorded with its text and the loop goes on, so one broken format doesn't
        // hide the results of the others.
        ADD_FAILURE() << ModelProblemText(e.format, e.problem);
        continue;
      }
      EXPECT_EQ(read, ModelFormatOfPath(format.file));
      // This must be an ASSERT: the loop below indexes the session's facets and areas with the STL
      // model's count and would run past the end of a shorter model.
      ASSERT_EQ(s.model.facetCount(), stl.model.facetCount());
      // The facets are held in grid units, where a body read at the wrong size could look the
      // same. These values carry the size in the file's own units and would show the difference.
      EXPECT_FLOAT_EQ(s.modelValues.modelDiameter, stl.modelValues.modelDiameter);
      EXPECT_FLOAT_EQ(s.modelValues.modelLength, stl.modelValues.modelLength);
      EXPECT_FLOAT_EQ(s.modelValues.modelHeight, stl.modelValues.modelHeight);
      for (std::size_t i = 0; i < stl.model.facets.size(); ++i) {
        const Facet &a = s.model.facets[i], &b = stl.model.facets[i];
        const std::string facet = row + ", facet " + std::to_string(i);
        // The tolerances are in grid units. Against a model about 240 units across, 1e-4 is less
        // than one part in a million, which leaves room for rounding in the text formats only.
        expectNear(a.v1, b.v1, 1e-4f, facet);
        expectNear(a.v2, b.v2, 1e-4f, facet);
        expectNear(a.v3, b.v3, 1e-4f, facet);
        expectNear(a.normal, b.normal, 1e-4f, facet);
        EXPECT_NEAR(s.model.areas[i], stl.model.areas[i], 1e-3f) << facet;
        // Stops at the first bad facet instead of printing a line for each one. HasFailure covers
        // the whole test so far, so after an earlier failure the later rows compare only their
        // first facet.
        if (::testing::Test::HasFailure()) break;
      }
    }
  }
}

// OpenCASCADE bodies in millimetres: a box off the origin and a sphere.
TopoDS_Shape cadBox() { return BRepPrimAPI_MakeBox(gp_Pnt(10, -20, 5), 100, 200, 50).Shape(); }
// The centre lies 30 mm above the origin, so z runs from -20 to 80. A reader that didn't centre
// the body would fail the deflection test, which measures distances from the origin.
TopoDS_Shape cadSphere() { return BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 30), 50).Shape(); }

// Returns the path so that the call can stand inside another one. The checks are EXPECT because
// ASSERT needs a function that returns void.
std::string writeStep(const TopoDS_Shape& shape, const std::string& path) {
  STEPControl_Writer writer;
  EXPECT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
  EXPECT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
  return path;
}

std::string writeIges(const TopoDS_Shape& shape, const std::string& path) {
  // Sets up the IGES side of OpenCASCADE, which has to happen before the writer is made.
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 1);  // faces as B-rep solids
  EXPECT_TRUE(writer.AddShape(shape));
  // Completes the entities of the model for output, so it comes after the last AddShape and before
  // Write.
  writer.ComputeModel();
  EXPECT_TRUE(writer.Write(path.c_str()));
  return path;
}

// Each CAD format appears under both of its extensions and with both bodies. The box gives exact
// figures, while the sphere shows what the tessellation of a curved face costs.
TEST_F(ModelFormats, CadBodiesComeInClosedOutwardAndAsLargeAsDrawn) {
  struct Row {
    const char* file;
    TopoDS_Shape shape;
    bool step;
    double volume, extents[3];  // mm^3, mm
    int facets;                 // 0: not fixed by the tessellation
    // For the sphere 5e-3 of 100 mm allows 0.5 mm, while the flat-sided box must match to 0.01 mm
    // along its 100 mm side.
    double sizeTolerance;       // relative: a sphere's facets fall short of its poles
  };
  const double sphereVolume = 4.0 / 3.0 * M_PI * 50 * 50 * 50;
  const Row rows[] = {
      {"box.step", cadBox(), true, 100.0 * 200 * 50, {100, 200, 50}, 12, 1e-4},
      {"box.igs", cadBox(), false, 100.0 * 200 * 50, {100, 200, 50}, 12, 1e-4},
      {"sphere.stp", cadSphere(), true, sphereVolume, {100, 100, 100}, 0, 5e-3},
      {"sphere.iges", cadSphere(), false, sphereVolume, {100, 100, 100}, 0, 5e-3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string file = r.step ? writeStep(r.shape, path(r.file)) : writeIges(r.shape, path(r.file));
    // Checked both ways: a STEP file must be known as one, and an IGES file must not be.
    EXPECT_EQ(IsStepFile(file), r.step);
    Session s;
    // Without a model the sizes and the volume below would mean nothing, so a refusal ends the
    // test here.
    ASSERT_NO_THROW(ReadModelFile(s, file));
    const ModelValues& mv = s.modelValues;
    if (r.facets > 0) {
      EXPECT_EQ(s.model.facetCount(), r.facets);
    }
    // Length, width and height stay in the units of the drawing, here millimetres, although the
    // facets are scaled to grid units.
    EXPECT_NEAR(mv.modelLength, r.extents[0], r.sizeTolerance * r.extents[0]);
    EXPECT_NEAR(mv.modelWidth, r.extents[1], r.sizeTolerance * r.extents[1]);
    EXPECT_NEAR(mv.modelHeight, r.extents[2], r.sizeTolerance * r.extents[2]);
    // Outward facets enclose the body's volume: within 1 % for the facetted sphere.
    const double mmPerGu = mv.modelDiameter / 240.0;
    // The volume is in grid units cubed, hence the three factors. The box has a diagonal of
    // sqrt(52500) = 229.1 mm, so a unit is 0.955 mm and 1e6 mm³ come to about 1.149e6 cubic units.
    // Facets that faced inward would give a negative volume and fail.
    EXPECT_NEAR(enclosedVolume(s.model) * mmPerGu * mmPerGu * mmPerGu, r.volume, 0.01 * r.volume);
  }
}

TEST_F(ModelFormats, ASmallerDeflectionGivesMoreFacetsEachNoFartherFromTheSurface) {
  const std::string file = writeStep(cadSphere(), path("sphere.step"));
  // Starting at 0 makes the first pass ask for at least one facet; from then on each pass must
  // beat the one before it.
  int previous = 0;
  for (double deflection : {1.0, 0.25, 0.05}) {
    SCOPED_TRACE(deflection);
    Session s;
    // Has to be set before the read, because the tessellation takes place there.
    s.modelImport.cadDeflection = deflection;
    ReadModelFile(s, file);
    EXPECT_GT(s.model.facetCount(), previous);
    previous = s.model.facetCount();
    // The sphere spans 240 gu: radius 120 about the centre of the box.
    double deepest = 0;
    // A facet's centroid lies below the sphere by 120 minus its distance from the centre: at 119.8
    // it is 0.2 deep. The deepest one stands for the whole body.
    for (const Vector3f& c : s.model.centroids) deepest = std::max(deepest, 120.0 - length(c));
    // Depth and deflection are compared as they stand, both in grid units, with 1 % of slack. At
    // 0.25 the limit is 0.2525.
    EXPECT_LE(deepest, deflection * 1.01);
    // Flat facets with their corners on the sphere must dip below it. A depth of zero would mean
    // that the centroids say nothing about the surface.
    EXPECT_GT(deepest, 0);
  }
}

// Each row states the bytes, the problem and the error number. The extension picks the reader, and
// the reader must notice from the content that something is wrong, then leave the session as it
// found it.
TEST_F(ModelFormats, ABadFileIsRefusedByNameAndLeavesNoModelAndTheValuesAsBefore) {
  const FacetModel cube = Cube({0, 0, 0}, 2);
  const std::string obj = ObjText(cube), ply = PlyBytes(cube, true), glb = GltfBytes(cube, true);
  const std::string plyText = PlyBytes(cube, false), off = OffText(cube);
  // Cut short after the first of the last two lines: one face missing.
  const auto lastLineOff = [](const std::string& b) { return b.substr(0, b.rfind('\n', b.size() - 2) + 1); };
  const std::string threeMf = ThreeMfBytes(cube), gltf = GltfBytes(cube, false);
  // Cut within the last line, whose face then lacks its last reference (the
  // cube's indices are one digit): no line end after it.
  const auto lastFaceCut = [](const std::string& b) { return b.substr(0, b.size() - 3); };
  // A whole and valid file by itself, so a refusal of a row built on it can only come from the
  // text added after it.
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string step = readFile(writeStep(cadBox(), path("source.step")));
  const std::string iges = readFile(writeIges(cadBox(), path("source.igs")));
  // The length 7 is given because the literal holds zero bytes; without it the string would end at
  // the first of them.
  const std::string setup = std::string("\x08\x00\x03\x00stp", 7) + std::string(140, '\0');
  struct Row {
    const char* file;
    std::string bytes;
    ModelProblem problem;
    int number;
  };
  const auto half = [](const std::string& b) { return b.substr(0, b.size() / 2); };
  // Rows named after two formats hold the first one's content under the other's extension. The
  // same cut may count as Damaged or as EndsEarly, depending on the format: half a binary PLY is
  // damaged, half a GLB ends early. In index.obj a face asks for vertex 9 of 3, 1e39 exceeds the
  // largest float of about 3.4e38, and points.obj has vertices but no face.
  const Row rows[] = {
      {"empty.obj", "", ModelProblem::Empty, err::kPastEnd},
      {"empty.step", "", ModelProblem::Empty, err::kPastEnd},
      {"stl.obj", encodeBinaryStl(cube, 1, 1), ModelProblem::NotThisFormat, err::kFormat},
      {"ply.off", ply, ModelProblem::NotThisFormat, err::kFormat},
      {"obj.ply", obj, ModelProblem::NotThisFormat, err::kFormat},
      {"obj.3mf", obj, ModelProblem::NotThisFormat, err::kFormat},
      {"obj.glb", obj, ModelProblem::NotThisFormat, err::kFormat},
      {"iges.step", iges, ModelProblem::NotThisFormat, err::kFormat},
      {"step.iges", step, ModelProblem::NotThisFormat, err::kFormat},
      {"setup.stp", setup, ModelProblem::SetupFile, err::kFormat},
      {"short.step", half(step), ModelProblem::EndsEarly, err::kPastEnd},
      {"short.igs", half(iges), ModelProblem::EndsEarly, err::kPastEnd},
      {"short.ply", half(ply), ModelProblem::Damaged, err::kBadRecord},
      {"short-text.ply", lastLineOff(plyText), ModelProblem::EndsEarly, err::kPastEnd},
      {"short.off", lastLineOff(off), ModelProblem::EndsEarly, err::kPastEnd},
      {"short-face.ply", lastFaceCut(plyText), ModelProblem::EndsEarly, err::kPastEnd},
      {"short-header.ply", ply.substr(0, 40), ModelProblem::EndsEarly, err::kPastEnd},
      {"short-face.off", lastFaceCut(off), ModelProblem::EndsEarly, err::kPastEnd},
      {"short.glb", half(glb), ModelProblem::EndsEarly, err::kPastEnd},
      {"short.gltf", half(gltf), ModelProblem::Damaged, err::kBadRecord},
      {"short.3mf", half(threeMf), ModelProblem::EndsEarly, err::kPastEnd},
      // Assimp reads the package whole without the end of its last record.
      {"short-end.3mf", threeMf.substr(0, threeMf.size() - 1), ModelProblem::EndsEarly, err::kPastEnd},
      // OBJ has no counts and no end mark: a last line without its line end
      // that is not a whole statement.
      {"short.obj", lastFaceCut(obj), ModelProblem::EndsEarly, err::kPastEnd},
      {"short-number.obj", triangle + "v 1.5e", ModelProblem::EndsEarly, err::kPastEnd},
      {"short-reference.obj", triangle + "f 1 2 3/", ModelProblem::EndsEarly, err::kPastEnd},
      {"short-keyword.obj", triangle + "usem", ModelProblem::EndsEarly, err::kPastEnd},
      {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", ModelProblem::Damaged, err::kBadRecord},
      {"nan.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n", ModelProblem::NotFinite, err::kOverflow},
      {"huge.obj", "v 0 0 0\nv 1 0 0\nv 1e39 1 0\nf 1 2 3\n", ModelProblem::NotFinite, err::kOverflow},
      {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n", ModelProblem::NoFacets, err::kFormat},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    Session s;
    // Values that a successful load would have reason to change. Finding them again after the
    // refusal shows that nothing was written to the session before the file had been accepted.
    s.modelValues.modelDiameter = 1;
    s.camera.rotationX = 12;
    try {
      ReadModelFile(s, writeFile(r.file, r.bytes));
      ADD_FAILURE() << "read without an error";
    } catch (const ModelFileError& e) {
      EXPECT_EQ(e.problem, r.problem) << ModelProblemText(e.format, e.problem);
      EXPECT_EQ(e.number, r.number);
      // The error names the format the extension promised, not the one found inside: iges.step is
      // reported as STEP.
      EXPECT_EQ(e.format, ModelFormatOfPath(r.file));
    } catch (const std::exception& e) {
      // Another kind of exception counts as a failure of this row only, and the state checks below
      // still run.
      ADD_FAILURE() << "not a model file error: " << e.what();
    }
    EXPECT_EQ(s.model, FacetModel{});
    EXPECT_EQ(s.modelValues.modelDiameter, 1.0f);
    EXPECT_EQ(s.camera.rotationX, 12);
  }
}

// Files on which Assimp aborted (an assertion in its ZIP reader) and
// OpenCASCADE dereferenced a null pointer under the fuzzers (their seeds keep
// them): refused as damaged, the program alive.
TEST_F(ModelFormats, AFileThatCrashesItsLibraryIsRefusedAsDamaged) {
  struct Row {
    const char* seed;  // in tests/fuzz/corpus: a format byte, then the file
    const char* file;
  };
  const Row rows[] = {
      {"fuzz_mesh_formats/assimp-3mf-abort", "crash.3mf"},
      {"fuzz_cad_formats/occt-step-segv", "crash.step"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seed);
    const std::string seed = readFile(std::string(ZPR_SOURCE_DIR) + "/tests/fuzz/corpus/" + r.seed);
    // The first byte is cut off below, so a seed needs at least one more to leave a file; on an
    // empty string substr(1) would throw.
    ASSERT_GT(seed.size(), 1u);
    Session s;
    try {
      ReadModelFile(s, writeFile(r.file, seed.substr(1)));
      ADD_FAILURE() << "read without an error";
    } catch (const ModelFileError& e) {
      EXPECT_EQ(e.problem, ModelProblem::Damaged);
      EXPECT_EQ(e.number, err::kBadRecord);
    }
  }
  // What the reading process throws comes back; a reading process that dies is a damaged file.
  try {
    // The reader runs in a process of its own, so an exception there has to be carried across with
    // its problem and number intact. The lambda names its return type because a body that only
    // throws would otherwise be deduced as void.
    ReadIsolated(ModelFormat::Obj, []() -> StlContent {
      throw ModelFileError(err::kOverflow, ModelFormat::Obj, ModelProblem::NotFinite);
    });
    ADD_FAILURE() << "no error";
  } catch (const ModelFileError& e) {
    EXPECT_EQ(e.problem, ModelProblem::NotFinite);
    EXPECT_EQ(e.number, err::kOverflow);
  }
  // Were the call made in this process, the abort would end the whole test program; here it must
  // turn into an ordinary error.
  EXPECT_THROW(ReadIsolated(ModelFormat::Ply, []() -> StlContent { std::abort(); }), ModelFileError);
  try {
    // A reader that never returns. With the limit of 0.2 it must be given up and reported as
    // TooSlow, otherwise this test would hang.
    ReadIsolated(
        ModelFormat::Gltf, []() -> StlContent { for (;;) ::pause(); }, 0.2);
    ADD_FAILURE() << "no error";
  } catch (const ModelFileError& e) {
    EXPECT_EQ(e.problem, ModelProblem::TooSlow);
  }
  // The good case: the content comes back from the other process with facets, areas and bounds. A
  // cube of side 2 about (1, 2, 3) reaches from (0, 1, 2) to (2, 3, 4).
  const StlContent cube = ReadIsolated(ModelFormat::Off, [] {
    StlContent c;
    c.model = Cube({1, 2, 3}, 2);
    c.boundsMin = {0, 1, 2};
    c.boundsMax = {2, 3, 4};
    return c;
  });
  EXPECT_EQ(cube.model.facets, Cube({1, 2, 3}, 2).facets);
  EXPECT_EQ(cube.model.areas.size(), 12u);
  // The extra parentheses keep the macro from splitting its argument at the commas between the
  // braces.
  EXPECT_EQ(cube.boundsMax, (Vector3f{2, 3, 4}));
}

TEST(ModelFormatNames, ExtensionsNameTheirFormatAndFiltersListThem) {
  // Upper and lower case don't matter in an extension.
  EXPECT_EQ(ModelFormatOfPath("/a/b.StP"), ModelFormat::Step);
  EXPECT_EQ(ModelFormatOfPath("wing.igs"), ModelFormat::Iges);
  EXPECT_EQ(ModelFormatOfPath("x.glb"), ModelFormat::Gltf);
  // Only the last part of the path counts, so the dot in a folder's name gives no format.
  EXPECT_EQ(ModelFormatOfPath("dir.obj/model"), std::nullopt);
  // Where ModelFormatOfPath finds nothing for an unknown extension, ModelFormatOfFile falls back
  // to STL.
  EXPECT_EQ(ModelFormatOfFile("model.xyz"), ModelFormat::Stl);
  EXPECT_EQ(ModelFileFilter("CAD Files", {ModelFormat::Step, ModelFormat::Iges}),
            "CAD Files (*.step *.stp *.iges *.igs)|*.step;*.stp;*.iges;*.igs");
  // The entry for all formats comes first, followed by one entry for each format; in both, the
  // description and the patterns are parted by a bar.
  EXPECT_EQ(AllModelFilesFilter(),
            "Model Files (*.stl *.obj *.ply *.off *.3mf *.gltf *.glb *.step *.stp *.iges *.igs)|"
            "*.stl;*.obj;*.ply;*.off;*.3mf;*.gltf;*.glb;*.step;*.stp;*.iges;*.igs|STL Files (*.stl)|*.stl|"
            "OBJ Files (*.obj)|*.obj|PLY Files (*.ply)|*.ply|OFF Files (*.off)|*.off|3MF Files (*.3mf)|*.3mf|"
            "glTF Files (*.gltf *.glb)|*.gltf;*.glb|STEP Files (*.step *.stp)|*.step;*.stp|"
            "IGES Files (*.iges *.igs)|*.iges;*.igs");
  // Blanks and line ends ahead of the opening mark are passed over.
  EXPECT_TRUE(IsStepContent("\r\n ISO-10303-21;\nHEADER;"));
  EXPECT_FALSE(IsStepContent(std::string("\x08\x00\x03\x00stp", 7)));
}

}  // namespace
}  // namespace zpr::testing
