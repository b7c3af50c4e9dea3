/*
 * Opens one archive file, hands its descriptor to libarchive and walks the headers. The
 * constructor either leaves both the archive and the descriptor open or releases what it took and
 * throws. After that the caller alternates next() and skipData() until next() gives nullptr.
 * Failures pass through the caller's FailureText, so the same reader can serve several formats
 * with their own wording.
 */
#include "utils/compress_utils/archive_reader.h"

#include "host/utf8_decoder.h"
#include "utils/compress_utils/archive_listing.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumine::utils::compress_utils {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

std::string systemText(int error)
{
    return std::generic_category().message(error);
}

// Opens a regular file for reading; a FIFO must not block the call, so it is opened without
// waiting and then refused.
int openRegularFile(const std::string &path, const FailureText &failure)
{
    // c_str() would end at the NUL, and open() would then take a shorter path, naming a different
    // file.
    if (path.find('\0') != std::string::npos)
        throw ListingError(failure(ReadStep::Open, "the path contains a NUL character"));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw ListingError(failure(ReadStep::Open, systemText(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw ListingError(failure(ReadStep::Open, systemText(error)));
    }
    // A directory opens for reading without an error, so it is refused here, with the system's own
    // text for it.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ListingError(failure(ReadStep::Open, S_ISDIR(info.st_mode) ? systemText(EISDIR) : "not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void supportFormats(archive *reader, ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::TarGz:
        // Gzip is the only filter ever enabled. A plain tar gets none, so a compressed file given
        // as Tar is not quietly unpacked.
        archive_read_support_filter_gzip(reader);
        [[fallthrough]];
    case ArchiveKind::Tar:
        archive_read_support_format_tar(reader);
        archive_read_support_format_empty(reader); // a file of no bytes lists nothing
        break;
    case ArchiveKind::Rar:
        archive_read_support_format_rar(reader);
        archive_read_support_format_rar5(reader);
        break;
    }
}

} // namespace

ArchiveReader::ArchiveReader(const std::string &path, ArchiveKind kind, FailureText failure)
    : failure_(std::move(failure))
{
    // The destructor does not run when a constructor throws, so every failure from here on has to
    // free the archive and close the descriptor itself.
    fd_ = openRegularFile(path, failure_);
    archive_ = archive_read_new();
    if (!archive_) {
        ::close(fd_);
        throw ListingError(failure_(ReadStep::Open, systemText(ENOMEM)));
    }
    supportFormats(archive_, kind);
    if (archive_read_open_fd(archive_, fd_, kReadBlock) != ARCHIVE_OK) {
        // The text is made before the archive is freed, because archive_error_string points into
        // memory the archive owns.
        const std::string text = failure_(ReadStep::Open, archive_error_string(archive_) ? archive_error_string(archive_)
                                                                                        : "unreadable archive");
        archive_read_free(archive_);
        ::close(fd_);
        throw ListingError(text);
    }
    // Enabling the gzip filter does not require it: uncompressed data would pass straight to the
    // tar reader. Checking the filter in use makes a plain tar, or an empty file, fail as TarGz.
    if (kind == ArchiveKind::TarGz && archive_filter_code(archive_, 0) != ARCHIVE_FILTER_GZIP) {
        archive_read_free(archive_);
        ::close(fd_);
        throw ListingError(failure_(ReadStep::Open, "not gzip data"));
    }
}

ArchiveReader::~ArchiveReader()
{
    // libarchive does not close a descriptor it was given, so that is done here, once the archive
    // no longer uses it.
    archive_read_free(archive_);
    ::close(fd_);
}

archive_entry *ArchiveReader::next()
{
    archive_entry *entry = nullptr;
    const int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF)
        return nullptr;
    // A warning (say, encrypted data that is not read here) keeps the entry.
    if (result < ARCHIVE_WARN)
        fail(ReadStep::Header);
    return entry;
}

void ArchiveReader::skipData()
{
    // Stricter than next(): a warning fails here as well.
    if (archive_read_data_skip(archive_) != ARCHIVE_OK)
        fail(ReadStep::Skip);
}

void ArchiveReader::fail(ReadStep step) const
{
    const char *reason = archive_error_string(archive_);
    throw ListingError(failure_(step, reason ? reason : "unexpected end of the archive"));
}

std::string entryPath(archive_entry *entry)
{
    // Null when the stored name cannot be converted; the raw bytes are taken then and cleaned of
    // invalid sequences below. An entry without a name gives an empty path.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const char *name = utf8 ? utf8 : archive_entry_pathname(entry);
    return host::replaceInvalidUtf8(name ? name : "");
}

} // namespace vellumine::utils::compress_utils
