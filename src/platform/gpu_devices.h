#pragma once

#include <filesystem>

namespace vellumine::platform {

// Whether DEVICE_FOLDER (the system's is /dev) holds a node through which a program can draw with
// a GPU: a DRM render or card node (dri/renderD*, dri/card*) or an NVIDIA device (nvidia0, ...).
bool hasGpuDevice(const std::filesystem::path &deviceFolder);

} // namespace vellumine::platform
