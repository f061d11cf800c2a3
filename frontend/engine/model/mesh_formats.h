// Mesh files read through Assimp (OBJ, PLY, OFF, 3MF, glTF) and CAD files read
// and tessellated through OpenCASCADE (STEP, IGES), each into the facets an STL
// reader gives, before normalisation. No log, no dialogs: ReadModelFile wraps
// these, and the fuzz targets call them directly.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "model/model_file.h"
#include "model/stl_parse.h"

namespace zpr {

// Whether `head` (the file's first bytes, up to 4 KiB) can be the start of a
// file of `format`; `extension` tells glTF's JSON (.gltf) from its binary form.
// A file that fails this is refused before any library sees it.
bool LooksLikeFormat(ModelFormat format, std::string_view head, std::string_view extension);

// Collects the triangles a reader finds into an StlContent: the normal from the
// winding, the bounds, centroids and areas. Throws ModelFileError{NotFinite}
// for a vertex that is not finite in single precision, NoFacets from finish()
// when nothing was added.
class FacetSink {
 public:
  explicit FacetSink(ModelFormat format) : format_(format) {}
  void add(Vector3f a, Vector3f b, Vector3f c);
  StlContent finish();

 private:
  ModelFormat format_;
  StlContent content_;
};

// Runs `read` in a child process and returns what it read. Assimp and
// OpenCASCADE crash, abort or loop for ever on some damaged files (the fuzzers
// found all three), so they read in a process of their own: a crash there ends
// only that process, one that has not finished after `seconds` is ended, and
// the file is refused as damaged (TooSlow). ModelFileError and the other
// numbered errors `read` throws come back as they were thrown.
inline constexpr double kLibraryReadSeconds = 120;
StlContent ReadIsolated(ModelFormat format, const std::function<StlContent()>& read,
                        double seconds = kLibraryReadSeconds);

// Reads the mesh file's bytes as `format` (one of the Assimp formats) with the
// file's extension as the hint; glTF buffers must be inside the file. Throws
// ModelFileError (kFormat for contents that are not the format, kBadRecord for
// what the library refuses, kOverflow for a coordinate that is not a finite
// number, NoFacets for a file without triangles).
StlContent ReadMeshBytes(std::string_view bytes, ModelFormat format, std::string_view extension,
                         double seconds = kLibraryReadSeconds);
// The same from a file, so that a glTF file's buffers beside it are found.
StlContent ReadMeshFile(const std::string& path, ModelFormat format);

// Reads a STEP or IGES file and tessellates its faces so that no facet lies
// farther than `deflection` grid units (1/240 of the body's bounding diameter)
// from the surface. The faces' orientation decides the winding. Throws
// ModelFileError as ReadMeshBytes does; the library's own failures never leave.
StlContent ReadCadFile(const std::string& path, ModelFormat format, double deflection,
                       double seconds = kLibraryReadSeconds);

}  // namespace zpr
