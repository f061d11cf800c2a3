// STEP and IGES files through OpenCASCADE: read, tessellated at the model's
// deflection, and turned into facets.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "model/file_io.h"
#include "model/mesh_formats.h"

namespace zpr {
namespace {

// The surface may bend between the nodes of a facet edge by this angle at most
// (radians), so that small features get facets even on a large body.
constexpr double kAngularDeflection = 0.25;

// A STEP file closes with this statement; without it the file was cut short.
constexpr std::string_view kStepEnd = "END-ISO-10303-21;";

std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n' ||
                           text.back() == '\0' || text.back() == 0x1a))
    text.remove_suffix(1);
  return text;
}

// The first bytes say what the file is; its last ones whether it is complete
// (a STEP file's closing statement, an IGES file's terminate record 'T').
void checkCadFile(const std::string& path, ModelFormat format) {
  InputFile file(path);
  if (file.size() == 0) throw ModelFileError(err::kPastEnd, format, ModelProblem::Empty);
  std::string head(static_cast<std::size_t>(std::min<long long>(file.size(), 4096)), '\0');
  file.readExactly(head.data(), head.size());
  if (!LooksLikeFormat(format, head, {})) throw ModelFileError(err::kFormat, format, ModelProblem::NotThisFormat);
  const long long tailSize = std::min<long long>(file.size(), 1024);
  std::string tail(static_cast<std::size_t>(tailSize), '\0');
  file.readExactlyAt(file.size() - tailSize, tail.data(), tail.size());
  const std::string_view end = trimEnd(tail);
  bool complete = false;
  if (format == ModelFormat::Step) {
    complete = end.size() >= kStepEnd.size() && end.substr(end.size() - kStepEnd.size()) == kStepEnd;
  } else {
    const std::size_t start = end.find_last_of("\r\n");
    const std::string_view last = end.substr(start == std::string_view::npos ? 0 : start + 1);
    complete = last.size() >= 73 && last[72] == 'T';
  }
  if (!complete) throw ModelFileError(err::kPastEnd, format, ModelProblem::EndsEarly);
}

TopoDS_Shape readShape(const std::string& path, ModelFormat format) {
  IFSelect_ReturnStatus status = IFSelect_RetFail;
  TopoDS_Shape shape;
  if (format == ModelFormat::Step) {
    STEPControl_Reader reader;
    status = reader.ReadFile(path.c_str());
    if (status == IFSelect_RetDone && reader.TransferRoots() > 0) shape = reader.OneShape();
  } else {
    IGESControl_Reader reader;
    status = reader.ReadFile(path.c_str());
    if (status == IFSelect_RetDone && reader.TransferRoots() > 0) shape = reader.OneShape();
  }
  if (status != IFSelect_RetDone) throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
  if (shape.IsNull()) throw ModelFileError(err::kFormat, format, ModelProblem::NoFacets);
  return shape;
}

StlContent tessellate(const TopoDS_Shape& shape, ModelFormat format, double deflection) {
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, false, false);
  if (box.IsVoid()) throw ModelFileError(err::kFormat, format, ModelProblem::NoFacets);
  // The facets' bounding sphere is not known before they are made; its
  // diameter is at least the box's largest extent, so a grid unit of that size
  // makes the facets at least as fine as asked.
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  box.Get(x0, y0, z0, x1, y1, z1);
  const double diameter = std::max({x1 - x0, y1 - y0, z1 - z0});
  if (!std::isfinite(diameter)) throw ModelFileError(err::kOverflow, format, ModelProblem::NotFinite);
  if (diameter == 0) throw ModelFileError(err::kFormat, format, ModelProblem::NoFacets);
  // The mesher holds its deflection only roughly: on a sphere asked for d, the
  // facets' centres stood up to 2 d off the surface. Asked for 0.4 d, they
  // stay within d (tests/engine/model/test_model_formats.cpp).
  // On one thread: the reading process is a fork of a program with threads of its own.
  BRepMesh_IncrementalMesh mesher(shape, 0.4 * deflection * diameter / 240.0, false, kAngularDeflection, false);
  if (!mesher.IsDone()) throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);

  FacetSink sink(format);
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
    if (mesh.IsNull()) continue;
    const gp_Trsf placement = location.Transformation();
    // A reversed face's outside is the other side of its surface.
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    const auto node = [&](int i) {
      const gp_Pnt p = mesh->Node(i).Transformed(placement);
      return Vector3f{static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())};
    };
    for (int t = 1; t <= mesh->NbTriangles(); ++t) {
      int a = 0, b = 0, c = 0;
      mesh->Triangle(t).Get(a, b, c);
      if (reversed) std::swap(b, c);
      const int n = mesh->NbNodes();
      if (a < 1 || b < 1 || c < 1 || a > n || b > n || c > n)
        throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
      sink.add(node(a), node(b), node(c));
    }
  }
  return sink.finish();
}

// OpenCASCADE reports through its messenger on standard output; a model load
// says what it has to say in the program's own log.
void quietLibrary() {
  static const bool once = [] {
    const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
    messenger->ChangePrinters().Clear();
    return true;
  }();
  (void)once;
}

}  // namespace

StlContent ReadCadFile(const std::string& path, ModelFormat format, double deflection, double seconds) {
  checkCadFile(path, format);
  const auto read = [&] {
    quietLibrary();
    try {
      return tessellate(readShape(path, format), format, deflection);
    } catch (const NumberedError&) {
      throw;
    } catch (const Standard_Failure&) {
      throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
    } catch (const std::bad_alloc&) {
      throw ModelFileError(err::kOutOfMemory, format, ModelProblem::Damaged);
    } catch (const std::exception&) {
      throw ModelFileError(err::kBadRecord, format, ModelProblem::Damaged);
    }
  };
  return ReadIsolated(format, read, seconds);
}

}  // namespace zpr
