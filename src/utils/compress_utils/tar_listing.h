#pragma once

#include "utils/compress_utils/archive_listing.h"

#include <string>

namespace vellumine::utils::compress_utils {

// The entries of a tar file in archive order. Throws ListingError.
ArchiveEntries list_tar_entries(const std::string &path);

// The same for a gzip-compressed tar; every gzip member is read. Throws ListingError.
ArchiveEntries list_tar_gz_entries(const std::string &path);

} // namespace vellumine::utils::compress_utils
