// STL files on disk: a file read into the session's model with its model-level
// values, the model written as a binary or ASCII file, and the scaling of the
// model's size in metres. The window's Load Model and Save Model and the Python
// module call these; messages and log lines stay with them.
#pragma once

#include <functional>
#include <string>

#include "core/session.h"
#include "model/stl_detect.h"
#include "model/stl_parse.h"

namespace zpr {

// Reads the STL file at `path` as `format` into s.model and s.modelValues: the
// facets centred and scaled to span 240 grid units, the bounds, the dimensions
// in file units, the diameter, the binary header's colour and opacity when it
// carries them, the grid reset. Throws StlError for malformed content (its
// `coincident` set when all vertices coincide; err::kOutOfMemory when the model
// does not fit in memory) or FileError when the file cannot be read. A failure
// leaves no model, and the model-level values and the camera as they were.
void ReadStlFile(Session& s, const std::string& path, StlFormat format);

// What ReadStlFile does around its parser, for any reader: the content `parse`
// returns becomes the model, normalised and checked; whatever it throws leaves
// no model and the model-level values and the camera as they were.
void LoadParsedModel(Session& s, const std::function<StlContent()>& parse);

// Writes the model in metres (grid units times the diameter / 240, in single
// precision) as `format` to `path`, through a temporary file that replaces the
// target only when complete. Binary files carry the colour and opacity in their
// header. Throws FileError (err::kOutOfMemory when the file does not fit in memory).
void WriteStlFile(const Session& s, const std::string& path, StlFormat format);

// Scales the model's size in metres (diameter, length, width, height) by
// `factor` and resets the grid spacing to the new diameter: what closing the
// Dimensions & Units dialog applies, with `factor` the unit's metres times the
// ratio of a typed size.
void ScaleModelSize(Session& s, double factor);

}  // namespace zpr
