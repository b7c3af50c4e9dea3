/*
 * Lists a tar archive, plain or gzip-compressed, by pulling entries one at a time from an
 * ArchiveReader into a ListingBuilder; the two public functions share that loop and differ only in
 * the archive kind and the prefix of their failure texts.
 */
#include "utils/compress_utils/tar_listing.h"

#include "utils/compress_utils/archive_reader.h"

#include <archive_entry.h>

namespace vellumine::utils::compress_utils {

namespace {

// Tar failures read alike at every step.
FailureText failureText(std::string prefix)
{
    // The prefix is captured by value because the returned function outlives this call.
    return [prefix = std::move(prefix)](ReadStep, std::string_view reason) { return prefix + std::string(reason); };
}

ArchiveEntries listTar(const std::string &path, ArchiveKind kind, FailureText failure)
{
    ArchiveReader reader(path, kind, std::move(failure));
    ListingBuilder listing;
    // An entry whose header sets no time or size is listed with 0, just like one that really holds
    // 0.
    while (archive_entry *entry = reader.next()) {
        // Times before 1970 keep their two's-complement bits, as a binary header field holds them.
        listing.append({entryPath(entry), archive_entry_filetype(entry) == AE_IFDIR,
                        archive_entry_mtime_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_mtime(entry)) : 0,
                        archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0});
        reader.skipData();
    }
    return std::move(listing.entries());
}

} // namespace

ArchiveEntries list_tar_entries(const std::string &path)
{
    return listTar(path, ArchiveKind::Tar, failureText("cannot read the tar archive: "));
}

ArchiveEntries list_tar_gz_entries(const std::string &path)
{
    return listTar(path, ArchiveKind::TarGz, failureText("cannot read the tar.gz archive: "));
}

} // namespace vellumine::utils::compress_utils
