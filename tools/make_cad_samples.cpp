// Writes the sample CAD body as a STEP file into the folder given as the first
// argument, for people to try Load Model > CAD with:
//   make_cad_samples <folder>
// A cylinder with a conical nose, 1 m long (the file's lengths are millimetres),
// its nose along +x, into the oncoming flow.
#include <cstdio>
#include <filesystem>
#include <string>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>

namespace {

// The half profile in the x-z plane turned about the x axis: the flat base at
// x = 0, the cylinder to x = body, the cone to its tip at x = body + nose.
TopoDS_Shape nosedCylinder(double radius, double body, double nose) {
  BRepBuilderAPI_MakePolygon profile(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, radius), gp_Pnt(body, 0, radius),
                                     gp_Pnt(body + nose, 0, 0), true);
  const TopoDS_Face half = BRepBuilderAPI_MakeFace(profile.Wire(), true);
  return BRepPrimAPI_MakeRevol(half, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0))).Shape();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cad_samples <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string file = (folder / "nosed_cylinder.step").string();
  Message::DefaultMessenger()->ChangePrinters().Clear();  // the writer's progress lines
  try {
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.unit", "MM");
    if (writer.Transfer(nosedCylinder(100, 700, 300), STEPControl_AsIs) != IFSelect_RetDone ||
        writer.Write(file.c_str()) != IFSelect_RetDone) {
      std::fprintf(stderr, "make_cad_samples: cannot write %s\n", file.c_str());
      return 1;
    }
  } catch (const Standard_Failure& e) {
    std::fprintf(stderr, "make_cad_samples: %s\n", e.GetMessageString());
    return 1;
  }
  std::printf("%s\n", file.c_str());
  return 0;
}
