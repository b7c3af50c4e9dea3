#pragma once

#include "host/command_table.h"

#include <nlohmann/json.hpp>

namespace vellumine::commands::file {

// For each path of PATHS (a JSON array of texts): true when it exists, false when it does not,
// null when that could not be found out (no permission, not a text).
nlohmann::json pathsExist(const nlohmann::json &paths);

// Registers `check_paths_exist` {paths}: a task on the worker pool, so that the list window checks
// the files of its cards in one call instead of one call a file.
void registerPathExistenceCommands(host::CommandTable &table);

} // namespace vellumine::commands::file
