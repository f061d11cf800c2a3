// STL files on disk around the parsers and encoders of stl_parse.
#include "model/stl_file.h"

#include <algorithm>
#include <new>

#include "core/tunnel.h"
#include "model/file_io.h"
#include "model/model.h"
#include "model/stl_parse.h"

namespace zpr {
namespace {

StlContent parseFile(const std::string& path, StlFormat format) {
  InputFile file(path);
  if (format == StlFormat::Ascii) {
    // The lambda holds `file` by reference and `lines` pulls from it in chunks, so `file` must
    // stay open until parseAsciiStl returns.
    LineReader lines([&file](char* out, std::size_t n) { return file.read(out, n); });
    return parseAsciiStl(lines);
  }
  // A file shorter than 84 bytes gives a shorter buffer, so readExactly asks only for bytes that
  // exist and the parser judges the short header.
  std::string first(static_cast<std::size_t>(std::min(file.size(), 84LL)), '\0');
  file.readExactly(first.data(), first.size());
  // A wrong length is refused before any record is read.
  return parseBinaryStl(first, file.size(), [&file](char* out, std::size_t n) { file.readExactly(out, n); });
}

void writeAscii(const FacetModel& m, float k, AtomicFile& file) {
  std::string text = "solid ascii\r\n";
  for (const Facet& f : m.facets) {
    appendAsciiFacet(text, f, k);
    // Text goes out whenever it reaches 1 MiB, so memory stays near that size however many facets
    // there are; the last write takes the remainder.
    if (text.size() >= (1u << 20)) {
      file.write(text);
      text.clear();
    }
  }
  text += "endsolid ascii\r\n";
  file.write(text);
}

}  // namespace

void LoadParsedModel(Session& s, const std::function<StlContent()>& parse) {
  // Only the values and the camera are kept for undo; the previous model is not, so a failed load
  // ends with no model.
  const ModelValues valuesBefore = s.modelValues;
  const Camera cameraBefore = s.camera;
  const auto undo = [&] {
    s.modelValues = valuesBefore;
    s.camera = cameraBefore;
    clearModel(s);
  };
  try {
    StlContent content = parse();
    s.model = std::move(content.model);
    s.modelValues.boundsMin = content.boundsMin;
    s.modelValues.boundsMax = content.boundsMax;
    // Without a recognised header the session keeps the opacity it had.
    if (content.headerRecognised) s.modelValues.opacity = content.opacity;
    normalizeLoadedModel(s);
    // This can throw when s.model is already replaced, which is why undo clears the model too.
    checkNormalisedModel(s.model, s.modelValues.modelDiameter);
  } catch (const std::bad_alloc&) {
    undo();
    throw StlError(err::kOutOfMemory);
  } catch (...) {
    undo();
    throw;
  }
}

void ReadStlFile(Session& s, const std::string& path, StlFormat format) {
  LoadParsedModel(s, [&] { return parseFile(path, format); });
}

void WriteStlFile(const Session& s, const std::string& path, StlFormat format) {
  // Exactly D / 240.0f: the writers scale in single precision.
  const float k = static_cast<float>(gridUnitMetres(s.modelValues));
  try {
    AtomicFile file(path);
    if (format == StlFormat::Binary)
      file.write(encodeBinaryStl(s.model, k, s.modelValues.opacity));
    else
      writeAscii(s.model, k, file);
    // An exception while encoding or writing skips the commit, so the target file stays as it was.
    file.commit();
  } catch (const std::bad_alloc&) {
    throw FileError(err::kOutOfMemory);
  }
}

// The facets stay in grid units; only the metres behind them change. A length of 4500 with a
// factor of 0.001 becomes 4.5.
void ScaleModelSize(Session& s, double factor) {
  ModelValues& mv = s.modelValues;
  mv.modelDiameter = static_cast<float>(mv.modelDiameter * factor);
  mv.modelLength = static_cast<float>(mv.modelLength * factor);
  mv.modelWidth = static_cast<float>(mv.modelWidth * factor);
  mv.modelHeight = static_cast<float>(mv.modelHeight * factor);
  // Comes last because the grid spacing is taken from the diameter just scaled.
  resetViewAndGrid(s);
}

}  // namespace zpr
