#pragma once

#include "utils/utf8_locale.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct archive;
struct archive_entry;

namespace vellumine::commands::plugin {

// One entry of a zip archive as its header describes it.
struct ZipEntry {
    std::string name; // UTF-8: as flagged, else decoded from code page 437
    enum class Kind { File, Folder, Link, Other } kind = Kind::File;
    bool executable = false; // the archive marks it so (a Unix mode with an execute bit)
    long long declaredSize = -1; // -1 when the header does not say
};

// Reads a zip archive entry by entry, from a file or from bytes that outlive the reader. Use it
// on one thread only: while it lives, that thread reads names in a UTF-8 locale of its own.
// Every failure throws std::runtime_error with libarchive's description.
class ZipReader {
public:
    static std::unique_ptr<ZipReader> openFile(const std::string &path);
    static std::unique_ptr<ZipReader> openBytes(std::string_view bytes);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // The next entry's header; false after the last one.
    bool next(ZipEntry &entry);
    // The current entry's data in pieces; SINK may throw to stop.
    void readData(const std::function<void(std::string_view)> &sink);

private:
    ZipReader();
    [[noreturn]] void fail() const;

    utils::ThreadUtf8Locale locale_;
    ::archive *archive_ = nullptr;
    int fd_ = -1; // of the file read, when it is one
};

} // namespace vellumine::commands::plugin
