/*
 * Lists a RAR archive that may span several volumes as one list. The volumes are read in turn,
 * each with its own reader, while a single ListingBuilder collects the entries, so its limits hold
 * for the whole set and not for each volume. The finished list is sorted by path length.
 */
#include "utils/compress_utils/rar_listing.h"

#include "utils/compress_utils/archive_reader.h"
#include "utils/compress_utils/dos_date_time.h"
#include "utils/compress_utils/rar_volumes.h"

#include <archive_entry.h>

#include <algorithm>

namespace vellumine::utils::compress_utils {

namespace {

std::string failureText(ReadStep step, std::string_view reason)
{
    switch (step) {
    case ReadStep::Open:
        return "cannot open the RAR archive: " + std::string(reason);
    case ReadStep::Header:
        return "cannot read a RAR header: " + std::string(reason);
    case ReadStep::Skip:
        break;
    }
    return "cannot skip RAR file data: " + std::string(reason);
}

ArchiveEntry rarEntry(archive_entry *entry)
{
    std::string path = entryPath(entry);
    // Safe on UTF-8, where the backslash byte is never part of a longer character.
    std::replace(path.begin(), path.end(), '\\', '/');
    return {std::move(path), archive_entry_filetype(entry) == AE_IFDIR,
            archive_entry_mtime_is_set(entry) ? toDosDateTime(archive_entry_mtime(entry)) : 0u,
            archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0};
}

void listVolume(ArchiveReader &reader, bool firstEntryContinues, ListingBuilder &listing)
{
    bool skipEntry = firstEntryContinues; // listed already, from the volume where it began
    while (archive_entry *entry = reader.next()) {
        ArchiveEntry listed = rarEntry(entry);
        // Also done for an entry that is not listed, so unreadable data fails the listing either
        // way.
        reader.skipData();
        if (skipEntry)
            skipEntry = false;
        else
            listing.append(std::move(listed));
    }
}

} // namespace

ArchiveEntries list_rar_entries(const std::string &path)
{
    ListingBuilder listing;
    std::vector<RarVolume> volumes;
    {
        // Opened first, so that a missing or foreign file fails as itself.
        ArchiveReader first(path, ArchiveKind::Rar, failureText);
        volumes = rarVolumeSet(path, failureText);
        // Needs at least one volume in the set, as front() on an empty vector is undefined. The
        // loop below starts at 1 because this call covers element 0.
        listVolume(first, volumes.front().firstEntryContinues, listing);
    }
    for (std::size_t i = 1; i < volumes.size(); ++i) {
        ArchiveReader reader(volumes[i].path, ArchiveKind::Rar, failureText);
        listVolume(reader, volumes[i].firstEntryContinues, listing);
    }
    ArchiveEntries entries = std::move(listing.entries());
    // A folder's path is shorter than the paths inside it, so folders come before their contents:
    // "docs/a.txt", "docs", "b" becomes "b", "docs", "docs/a.txt". Paths of equal length keep the
    // archive's order, which is why the sort must be stable.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ArchiveEntry &a, const ArchiveEntry &b) { return a.path.size() < b.path.size(); });
    return entries;
}

} // namespace vellumine::utils::compress_utils
