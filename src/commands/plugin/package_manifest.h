#pragma once

#include "commands/plugin/zip_reader.h"

#include <nlohmann/json.hpp>

#include <cstddef>

namespace vellumine::commands::plugin {

// The first entry whose name ends with "manifest.json" or holds "/manifest.json", wherever it lies:
// null when there is none; {name, isDirectory: true} for a folder; else {name, isDirectory: false,
// text}, its bytes as UTF-8 with bad sequences replaced. A text over MAX_BYTES throws
// host::CommandError; an unreadable archive throws std::runtime_error.
nlohmann::json findPackageManifest(ZipReader &reader, std::size_t maxBytes = 1024 * 1024);

} // namespace vellumine::commands::plugin
