// The format of an STL file read from its content: Ctrl+O and the command line.
#include <algorithm>
#include <cctype>

#include "model/file_io.h"
#include "model/stl_detect.h"

namespace zpr {
namespace {

constexpr std::size_t kHeadBytes = 512;

bool startsWithSolid(std::string_view head) {
  std::size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  constexpr std::string_view kSolid = "solid";
  if (head.size() - i < kSolid.size()) return false;
  return std::equal(kSolid.begin(), kSolid.end(), head.begin() + static_cast<std::ptrdiff_t>(i),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// No control characters but blanks and line ends. A binary file of fewer than
// 16 million facets has a zero byte in its facet count at offset 83.
bool isText(std::string_view head) {
  return std::none_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != '\v') || u == 0x7f;
  });
}

}  // namespace

StlFormat detectStlFormat(std::string_view head, long long fileLength) {
  head = head.substr(0, std::min(head.size(), kHeadBytes));
  const bool solid = startsWithSolid(head);
  if (fileLength >= 84 && head.size() >= 84) {
    const auto* b = reinterpret_cast<const unsigned char*>(head.data()) + 80;
    const long long count = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<long long>(b[3]) << 24);
    if (84 + 50 * count == fileLength && !(solid && isText(head))) return StlFormat::Binary;
  }
  return solid ? StlFormat::Ascii : StlFormat::Binary;
}

StlFormat detectStlFileFormat(const std::string& path) {
  try {
    InputFile file(path);
    std::string head(static_cast<std::size_t>(std::min<long long>(file.size(), kHeadBytes)), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
      const std::size_t n = file.read(head.data() + got, head.size() - got);
      if (n == 0) break;
      got += n;
    }
    head.resize(got);
    return detectStlFormat(head, file.size());
  } catch (const FileError&) {
    return StlFormat::Binary;  // the binary reader reports the failure as Load Model does
  }
}

}  // namespace zpr
