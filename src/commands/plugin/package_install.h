#pragma once

#include "commands/plugin/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vellumine::commands::plugin {

using OpenPackage = std::function<std::unique_ptr<ZipReader>()>;

struct PackageLimits {
    std::size_t maxEntries = 10000;
    std::uint64_t maxBytes = 256ull * 1024 * 1024; // unpacked, all entries together
};

// Installs the zip package as ROOT/PLUGIN_ID. It is unpacked into a fresh staging folder
// (ROOT/:staging/PLUGIN_ID) first, so a refused or broken package leaves the installed folder as it
// was; the package's own manifest.json must sit at its root and parse as JSON. The new folder is then
// swapped in, the one it replaces put back if that fails, and removed once it has. Only one install
// per id runs at a time; a staging folder left by an interrupted one is cleared first.
// Throws host::CommandError with a text for the user's log.
void installPluginPackage(const std::filesystem::path &root, const std::string &pluginId, const OpenPackage &open,
                          const PackageLimits &limits = {});

} // namespace vellumine::commands::plugin
