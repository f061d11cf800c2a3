// The format of an STL file read from its content, for a file whose format the
// user did not choose (Ctrl+O, an STL file given on the command line).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace zpr
