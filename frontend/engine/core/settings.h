// Values kept as settings in one place.
#pragma once

namespace zpr::settings {

inline constexpr const char* kTutorialAddress = "https://ventaris.example.org/tutorials";
inline constexpr const char* kSupportEmail = "support@ventaris.example.org";
inline constexpr const char* kCpuLibrary = "libzpr-cpu.so";
inline constexpr const char* kGpuLibrary = "libzpr-gpu.so";

}  // namespace zpr::settings
