#pragma once

#include "host/command_table.h"
#include "host/path_threads.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace vellumine::commands::file {

// A path's look that has not answered by then (a hung mount) is answered null, as not found out.
constexpr std::chrono::milliseconds kPathsUnansweredAfter{2000};

// True when PATH (a JSON text) exists, false when it does not, null when that could not be found out
// (no permission, not a text, empty).
nlohmann::json pathExists(const nlohmann::json &path);

// Registers `check_paths_exist` {paths}: the list window checks the files of its cards in one call
// instead of one call a file. Answers an array of pathExists, in the order of PATHS; the paths are
// looked at on THREADS, in the calling window's share.
void registerPathExistenceCommands(host::CommandTable &table, host::PathThreads &threads);

} // namespace vellumine::commands::file
