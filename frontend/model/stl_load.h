// Load Model from a file whose format is not chosen by the user (Ctrl+O, an STL
// file given on the command line): the format is read from the file's content.
#pragma once

#include <string>
#include <string_view>

#include "core/session.h"
#include "core/ui.h"

namespace zpr {

enum class StlFormat { Ascii, Binary };

// The format of an STL file from its first bytes (`head`, up to 512 are looked at)
// and its length. A length of exactly 84 + 50 x the facet count of the header
// means binary, unless the file is plainly text that starts like an ASCII model
// (some binary writers put "solid" into their header). Otherwise a file that
// starts with "solid" is ASCII and anything else binary (whose reader then
// refuses it with the binary message).
StlFormat detectStlFormat(std::string_view head, long long fileLength);
// The same for a file on disk; binary when it cannot be read.
StlFormat detectStlFileFormat(const std::string& path);

// The work of Load Model after the file dialog: clears the model and reads `path`.
void LoadModelFile(Session& s, Ui& ui, const std::string& path, bool binary);
// LoadModelFile with the format detected from the file.
void LoadModelFileDetected(Session& s, Ui& ui, const std::string& path);
// File > Load Model > "STL (Any Format)": one file dialog for both formats.
void CmdLoadModelAnyFormat(Session& s, Ui& ui);

}  // namespace zpr
