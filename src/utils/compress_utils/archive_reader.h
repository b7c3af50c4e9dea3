#pragma once

#include "utils/utf8_locale.h"

#include <functional>
#include <string>
#include <string_view>

struct archive;
struct archive_entry;

namespace vellumine::utils::compress_utils {

// What the caller reads the file as; only these formats (and filters) are tried.
enum class ArchiveKind {
    Tar,   // a plain tar stream
    TarGz, // a tar stream inside gzip; anything that is not gzip fails
    Rar,   // one RAR 4 or RAR 5 volume
};

// The step at which reading failed, for the error text.
enum class ReadStep { Open, Header, Skip };

// Turns a failure into the text the command answers.
using FailureText = std::function<std::string(ReadStep step, std::string_view reason)>;

// Reads the headers of one archive file with libarchive, entry by entry, without extracting.
// Every failure throws ListingError with the text FAILURE makes. Names come out as UTF-8
// whatever the process locale is.
class ArchiveReader {
public:
    ArchiveReader(const std::string &path, ArchiveKind kind, FailureText failure);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // The next entry's header, or nullptr after the last one. Valid until the next call.
    archive_entry *next();
    // Moves past the current entry's data (decompressing it where the format needs that).
    void skipData();

private:
    [[noreturn]] void fail(ReadStep step) const;

    ThreadUtf8Locale locale_; // names come out as UTF-8
    archive *archive_ = nullptr;
    int fd_ = -1;
    FailureText failure_;
};

// The entry's path as UTF-8; bytes that are not UTF-8 become U+FFFD.
std::string entryPath(archive_entry *entry);

} // namespace vellumine::utils::compress_utils
