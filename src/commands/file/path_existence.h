#pragma once

namespace vellumine::host {
class CommandTable;
class PathThreads;
} // namespace vellumine::host

namespace vellumine::commands::file {

// Registers `check_paths_exist` {paths}: the list window checks the files of its cards in one call
// instead of one call a file. Answers an array, in the order of PATHS, of true where a path exists,
// false where it does not, and null where that could not be found out (no permission, not a text,
// empty, or no answer in time from a hung mount); the paths are looked at on THREADS, each with
// the other work for its mount.
void registerPathExistenceCommands(host::CommandTable &table, host::PathThreads &threads);

} // namespace vellumine::commands::file
