#pragma once

// Writes small RAR 4 and RAR 5 archives for the listing tests (Debian ships no RAR writer).
// Entries are stored uncompressed; the listers read headers only, so a size can be claimed
// larger than the data written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::test {

struct RarEntry {
    std::string name; // UTF-8, written as given: backslashes stay backslashes
    std::string data;
    bool directory = false;
    std::uint32_t dosTime = 0x57654E45;  // RAR 4 stores an MS-DOS date-time (2023-11-05 09:50:10)
    std::uint32_t unixTime = 1699177810; // RAR 5 stores seconds since 1970 (2023-11-05 09:50:10 UTC)
    std::optional<std::uint64_t> claimedSize; // the unpacked size to write instead of data.size()
    bool encrypted = false;                   // marks the data encrypted (the data itself is not)
};

enum class RarVersion { Rar4, Rar5 };

struct RarOptions {
    bool encryptedHeaders = false;
};

// One archive.
std::string writeRar(RarVersion version, const std::vector<RarEntry> &entries, RarOptions options = {});

enum class VolumeCut {
    InsideEntry, // the entry at SPLIT is cut in half, its first half ending the first volume
    AfterEntry,  // the entry at SPLIT ends the first volume whole
};

// Two volumes of one set.
std::vector<std::string> writeRarVolumes(RarVersion version, const std::vector<RarEntry> &entries, std::size_t split,
                                         VolumeCut cut = VolumeCut::InsideEntry, bool newNumbering = true);

} // namespace vellumine::test
