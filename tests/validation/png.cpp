/*
 * Builds the whole PNG in memory, then puts it on disk: rows are packed with zlib, wrapped in
 * chunks, written to a side file and renamed to the target. A failure before the rename leaves an
 * earlier picture at that path untouched.
 */
#include "validation/png.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zpr::validation {
namespace {

// Most significant byte first, as PNG requires: 500 becomes 00 00 01 F4.
void putBigEndian(std::string& out, std::uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// Length, type, data and the CRC over type and data.
void putChunk(std::string& out, const char type[4], const std::string& data) {
  // The length counts the data alone, so IEND writes 0.
  putBigEndian(out, std::uint32_t(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  putBigEndian(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

}  // namespace

bool writePng(const Image& image, const std::string& path) {
  // Every row starts with filter type 0 (none).
  std::string raw;
  raw.reserve(std::size_t(image.height) * (std::size_t(image.width) * 3 + 1));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.append(reinterpret_cast<const char*>(&image.rgb[std::size_t(y) * std::size_t(image.width) * 3]),
               std::size_t(image.width) * 3);
  }
  // Worst-case capacity going in; compress2 replaces it with the actual length, to which the
  // buffer is then cut.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  packed.resize(packedSize);

  std::string header;
  putBigEndian(header, std::uint32_t(image.width));
  putBigEndian(header, std::uint32_t(image.height));
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filters, no interlace

  std::string file("\x89PNG\r\n\x1a\n", 8);
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", packed);
  putChunk(file, "IEND", {});

  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    // Flushing here brings buffered write errors out before the rename.
    if (!out.flush()) {
      std::remove(partial.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) std::remove(partial.c_str());
  return !ec;
}

}  // namespace zpr::validation
