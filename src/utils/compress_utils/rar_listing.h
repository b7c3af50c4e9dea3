#pragma once

#include "utils/compress_utils/archive_listing.h"

#include <string>

namespace vellumine::utils::compress_utils {

// The entries of a RAR 4 or RAR 5 archive with the volumes that follow it, shortest path first
// (a stable sort by UTF-8 length). Paths use "/"; `date` is the MS-DOS date-time number of the
// local modification time. Throws ListingError naming the step that failed.
ArchiveEntries list_rar_entries(const std::string &path);

} // namespace vellumine::utils::compress_utils
