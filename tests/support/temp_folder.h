// A fresh folder below the system's temporary folder, removed at the end of its scope.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zpr::testing {

struct TempFolder {
  std::filesystem::path path;
  // `name` is made unique per process; '/' in it (parameterised tests) becomes '_'.
  explicit TempFolder(std::string name) {
    for (char& c : name)
      if (c == '/') c = '_';
    path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace zpr::testing
