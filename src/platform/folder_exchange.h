#pragma once

#include <filesystem>
#include <system_error>

namespace vellumine::platform {

// Swaps the two paths in one step: each name then holds what the other held. Both must exist on
// one file system. Answers the system's error, or none.
std::error_code exchangePaths(const std::filesystem::path &a, const std::filesystem::path &b);

} // namespace vellumine::platform
