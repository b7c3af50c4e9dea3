#pragma once

#include "platform/registry.h"

#include <string>

namespace vellumine::commands::regedit {

// Moves the key OLD_PATH, with everything beneath it, to NEW_PATH, which must not exist yet. True
// when it was moved. Whatever fails, one whole copy of the key stays.
bool moveRegistryKey(platform::Registry &registry, const std::string &newPath, const std::string &oldPath);

// "[1, 0, 0, 0]": the bytes in decimal, as the move logs them.
std::string decimalBytes(const std::vector<std::uint8_t> &bytes);

} // namespace vellumine::commands::regedit
