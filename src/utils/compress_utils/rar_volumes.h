#pragma once

#include "utils/compress_utils/archive_reader.h"

#include <string>
#include <vector>

namespace vellumine::utils::compress_utils {

struct RarVolume {
    std::string path;
    // RAR 4: the volume's first file is the rest of the last one of the volume before.
    bool firstEntryContinues = false;
};

// The volume set that starts at PATH: PATH itself, then each volume that the one before
// announces in its end-of-archive block, found beside it by name. An announced volume that is
// missing throws ListingError with FAILURE's open text.
std::vector<RarVolume> rarVolumeSet(const std::string &path, const FailureText &failure);

// The path of the volume after PATH: a.part1.rar -> a.part2.rar, a.part09.rar -> a.part10.rar,
// a.rar -> a.r00, a.r00 -> a.r01, a.r99 -> a.s00. Empty when PATH is named like no volume.
std::string nextRarVolumePath(const std::string &path);

} // namespace vellumine::utils::compress_utils
