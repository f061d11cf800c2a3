// A minimal PNG writer for the validation pictures: 8-bit RGB, no interlace, one
// zlib-compressed IDAT chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zpr::validation {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row-major, top row first, 3 bytes a pixel

  Image(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3, 255) {}
  void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
};

// Writes `image` to `path`; false (with nothing left behind) on failure.
bool writePng(const Image& image, const std::string& path);

}  // namespace zpr::validation
