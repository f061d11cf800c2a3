// The model file formats and the one entry that reads any of them.
#include "model/model_file.h"

#include <algorithm>
#include <cctype>

#include "model/file_io.h"
#include "model/mesh_formats.h"
#include "model/stl_file.h"

namespace zpr {
namespace {

// Returns the extension with its dot in lower case, so "parts/Cube.STL" gives ".stl". The result
// is empty when the name has no dot or when the last dot belongs to a directory, as in
// "v1.2/cube".
std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char of a non-ASCII name can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The extensions of a format, one by one.
template <typename Each>
void forEachExtension(const ModelFormatInfo& info, Each each) {
  std::string_view list = info.extensions;
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    each(list.substr(0, blank));
    // The last extension has no blank after it. Without the npos case, npos + 1 would wrap to 0
    // and the loop would never end. ".gltf .glb" yields ".gltf", then ".glb", then an empty list.
    list = blank == std::string_view::npos ? std::string_view{} : list.substr(blank + 1);
  }
}

// A setup or test file of this program begins with the text item of its tag:
// 8 and 3 as little-endian 16-bit numbers, then "stp" or "tst".
bool isLayoutFile(std::string_view head) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside the literals; as plain C strings they would end
  // after the first byte. A head shorter than 7 bytes compares unequal.
  return head.substr(0, 7) == "\x08\x00\x03\x00stp"sv || head.substr(0, 7) == "\x08\x00\x03\x00tst"sv;
}

std::string headOf(const std::string& path, std::size_t n) {
  InputFile file(path);
  // Capped at the file's size, because readExactly is asked for all of head: a 3-byte file with n
  // = 7 gives a 3-byte head.
  std::string head(static_cast<std::size_t>(std::min<long long>(file.size(), static_cast<long long>(n))), '\0');
  file.readExactly(head.data(), head.size());
  return head;
}

}  // namespace

std::optional<ModelFormat> ModelFormatOfPath(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext.empty()) return std::nullopt;
  for (const ModelFormatInfo& info : kModelFormats) {
    bool found = false;
    // The walk can't stop early, so an earlier match is carried on: for ".gltf" the later ".glb"
    // must not reset it.
    forEachExtension(info, [&](std::string_view e) { found = found || e == ext; });
    if (found) return info.format;
  }
  return std::nullopt;
}

std::string ModelFileFilter(const std::string& description, std::initializer_list<ModelFormat> formats) {
  std::string shown, patterns;
  // InfoOf indexes kModelFormats by the enum's value, so the table has to keep the enum's order.
  for (ModelFormat f : formats)
    forEachExtension(InfoOf(f), [&](std::string_view e) {
      shown += (shown.empty() ? "*" : " *") + std::string(e);
      patterns += (patterns.empty() ? "*" : ";*") + std::string(e);
    });
  // For glTF alone and the description "glTF Files" this gives "glTF Files (*.gltf
  // *.glb)|*.gltf;*.glb".
  return description + " (" + shown + ")|" + patterns;
}

std::string AllModelFilesFilter() {
  std::string all = "Model Files (", allPatterns, each;
  for (const ModelFormatInfo& info : kModelFormats) {
    std::string shown, patterns;
    forEachExtension(info, [&](std::string_view e) {
      shown += (shown.empty() ? "*" : " *") + std::string(e);
      patterns += (patterns.empty() ? "*" : ";*") + std::string(e);
    });
    // Tests allPatterns before the next line extends it; in the other order the first format would
    // get a leading blank.
    all += (allPatterns.empty() ? "" : " ") + shown;
    allPatterns += (allPatterns.empty() ? "" : ";") + patterns;
    each += "|" + std::string(info.name) + " Files (" + shown + ")|" + patterns;
  }
  return all + ")|" + allPatterns + each;
}

std::string ModelInvalidText(ModelFormat format) {
  return std::string(InfoOf(format).name) + " file invalid. Unable to read!";
}

std::string ModelProblemText(ModelFormat format, ModelProblem problem) {
  const std::string name = InfoOf(format).name;
  switch (problem) {
    case ModelProblem::Empty: return "The file is empty.";
    case ModelProblem::NotThisFormat: return "Its contents are not in the " + name + " format.";
    case ModelProblem::EndsEarly: return "The file ends early: it was cut short.";
    case ModelProblem::Damaged: return "It is damaged: the " + name + " reader refused it.";
    case ModelProblem::NotFinite: return "A coordinate in it is not a finite number.";
    case ModelProblem::NoFacets: return "It holds no surface facets.";
    case ModelProblem::TooSlow: return "The " + name + " reader did not finish with it in time: it is damaged.";
    case ModelProblem::SetupFile: return "It is a setup or test file of this program, not a STEP model.";
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

bool IsStepContent(std::string_view head) {
  std::size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  // 13 is the length of the signature. For a head that is empty or all blanks, i equals its size,
  // and substr then returns an empty view rather than throwing.
  return head.substr(i, 13) == "ISO-10303-21;";
}

bool IsStepFile(const std::string& path) {
  try {
    // The signature must lie wholly within these 512 bytes, leading blanks included.
    return IsStepContent(headOf(path, 512));
  } catch (const FileError&) {
    return false;
  }
}

ModelFormat ModelFormatOfFile(const std::string& path) { return ModelFormatOfPath(path).value_or(ModelFormat::Stl); }

ModelFormat ReadModelFile(Session& s, const std::string& path, std::optional<StlFormat> stlFormat) {
  const ModelFormat format = ModelFormatOfFile(path);
  if (format == ModelFormat::Stl) {
    ReadStlFile(s, path, stlFormat.value_or(detectStlFileFormat(path)));
    return format;
  }
  const double deflection = s.modelImport.cadDeflection;
  LoadParsedModel(s, [&] {
    // Setup files end in .stp too.
    if (format == ModelFormat::Step && isLayoutFile(headOf(path, 7)))
      throw ModelFileError(err::kFormat, format, ModelProblem::SetupFile);
    return IsCadFormat(format) ? ReadCadFile(path, format, deflection) : ReadMeshFile(path, format);
  });
  return format;
}

}  // namespace zpr
