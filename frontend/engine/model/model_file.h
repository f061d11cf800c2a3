// Model files of every format the program reads, and the one entry that reads
// any of them into the session's model: Load Model in the window, the Python
// module's Model.load and the tools call ReadModelFile. The format comes from
// the file's extension and is checked against its contents, so that a file that
// is not what its name says is refused with a message that says so.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/session.h"
#include "model/stl_detect.h"

namespace zpr {

enum class ModelFormat { Stl, Obj, Ply, Off, ThreeMf, Gltf, Step, Iges };

struct ModelFormatInfo {
  ModelFormat format;
  const char* name;        // as messages name it ("OBJ", "STEP")
  const char* extensions;  // lower case, each with its dot, separated by blanks
};
inline constexpr std::array<ModelFormatInfo, 8> kModelFormats{{
    {ModelFormat::Stl, "STL", ".stl"},
    {ModelFormat::Obj, "OBJ", ".obj"},
    {ModelFormat::Ply, "PLY", ".ply"},
    {ModelFormat::Off, "OFF", ".off"},
    {ModelFormat::ThreeMf, "3MF", ".3mf"},
    {ModelFormat::Gltf, "glTF", ".gltf .glb"},
    {ModelFormat::Step, "STEP", ".step .stp"},
    {ModelFormat::Iges, "IGES", ".iges .igs"},
}};
constexpr const ModelFormatInfo& InfoOf(ModelFormat f) { return kModelFormats[static_cast<std::size_t>(f)]; }
// Formats whose surfaces are tessellated when read (CAD bodies).
constexpr bool IsCadFormat(ModelFormat f) { return f == ModelFormat::Step || f == ModelFormat::Iges; }

// The format an extension names (".OBJ" as ".obj"); nothing for another one.
std::optional<ModelFormat> ModelFormatOfPath(const std::string& path);
// A file-dialog filter "NAME Files (*.a *.b)|*.a;*.b" over `formats`.
std::string ModelFileFilter(const std::string& description, std::initializer_list<ModelFormat> formats);
// The filters of every format read: "Model Files" of them all first, then one
// for each format ("STL Files (*.stl)|*.stl|OBJ Files ..."), joined by '|'.
std::string AllModelFilesFilter();

// Why a model file was refused, beyond what the STL readers report.
enum class ModelProblem {
  Empty,          // the file has no bytes
  NotThisFormat,  // its contents are not the format its extension names
  EndsEarly,      // it is cut short
  Damaged,        // the reading library refused it
  NotFinite,      // a coordinate is not a finite number
  NoFacets,       // it holds no surface to tessellate or no triangles
  SetupFile,      // a setup or test file of this program under a model's extension (.stp)
  TooSlow,        // the reading library did not finish in its time
};
struct ModelFileError : NumberedError {
  ModelFormat format;
  ModelProblem problem;
  ModelFileError(int n, ModelFormat f, ModelProblem p)
      : NumberedError(n, "Invalid model file"), format(f), problem(p) {}
};
// "OBJ file invalid. Unable to read!", as the STL readers word it.
std::string ModelInvalidText(ModelFormat format);
// One sentence on what is wrong: "Its contents are not a PLY file."
std::string ModelProblemText(ModelFormat format, ModelProblem problem);

// True when the bytes are the start of a STEP file ("ISO-10303-21;", leading
// blanks allowed): what tells a STEP model named .stp from a setup file.
bool IsStepContent(std::string_view head);
// The same for a file on disk; false when it cannot be read.
bool IsStepFile(const std::string& path);

// The format of `path`: its extension's, STL for a file without one of those.
ModelFormat ModelFormatOfFile(const std::string& path);

// Reads the model file at `path` into s.model and s.modelValues as ReadStlFile
// does for an STL file (centred, 240 grid units across, dimensions in the
// file's units; STEP and IGES in millimetres). STEP and IGES surfaces are
// tessellated so that no facet lies farther than s.modelImport.cadDeflection
// grid units from them. STL files are read as `stlFormat`, or as their contents
// say when it is not given. Throws ModelFileError, StlError or FileError; a
// failure leaves no model and the model-level values and the camera as they
// were. Returns the format read.
ModelFormat ReadModelFile(Session& s, const std::string& path, std::optional<StlFormat> stlFormat = std::nullopt);

}  // namespace zpr
