#pragma once

#include "host/command_table.h"

namespace vellumine::commands::file {

// Registers `read_rar_data`, `read_tar_data` and `read_gzip_data` (argument `path`), each answering
// the JSON text of the archive's entry list. They run as tasks on the worker pool: a large
// tar.gz takes seconds to decompress, and the windows, the tray and the clipboard watcher must
// not wait for it.
void registerArchiveCommands(host::CommandTable &table);

} // namespace vellumine::commands::file
