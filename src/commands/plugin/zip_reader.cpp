#include "commands/plugin/zip_reader.h"

#include "host/services/readable_file.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vellumine::commands::plugin {

ZipReader::ZipReader() : archive_(archive_read_new())
{
    archive_read_support_format_zip(archive_);
    // Names without the UTF-8 flag are code page 437, as the zip format says.
    archive_read_set_format_option(archive_, "zip", "hdrcharset", "CP437");
}

ZipReader::~ZipReader()
{
    archive_read_free(archive_);
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<ZipReader> ZipReader::openFile(const std::string &path)
{
    // A named pipe or a device would hold the reading thread for as long as it stays open: what is
    // read is what was checked, opened without waiting.
    host::ReadableFile file(path);
    if (file.error())
        throw std::runtime_error(std::system_category().message(file.error()));
    if (!file.isRegular())
        throw std::runtime_error("not a regular file");
    std::unique_ptr<ZipReader> reader(new ZipReader());
    reader->fd_ = file.release();
    if (archive_read_open_fd(reader->archive_, reader->fd_, 64 * 1024) != ARCHIVE_OK)
        reader->fail();
    return reader;
}

std::unique_ptr<ZipReader> ZipReader::openBytes(std::string_view bytes)
{
    std::unique_ptr<ZipReader> reader(new ZipReader());
    if (archive_read_open_memory(reader->archive_, bytes.data(), bytes.size()) != ARCHIVE_OK)
        reader->fail();
    return reader;
}

void ZipReader::fail() const
{
    const char *text = archive_error_string(archive_);
    throw std::runtime_error(text ? text : "the archive cannot be read");
}

bool ZipReader::next(ZipEntry &entry)
{
    ::archive_entry *header = nullptr;
    const int status = archive_read_next_header(archive_, &header);
    if (status == ARCHIVE_EOF)
        return false;
    if (status != ARCHIVE_OK)
        fail(); // a name that cannot be decoded is a warning here, and counts as a failure
    const char *name = archive_entry_pathname_utf8(header);
    if (!name)
        throw std::runtime_error("an entry name cannot be decoded");
    entry.name = name;
    switch (archive_entry_filetype(header)) {
    case AE_IFREG:
        entry.kind = archive_entry_hardlink(header) ? ZipEntry::Kind::Link : ZipEntry::Kind::File;
        break;
    case AE_IFDIR:
        entry.kind = ZipEntry::Kind::Folder;
        break;
    case AE_IFLNK:
        entry.kind = ZipEntry::Kind::Link;
        break;
    default:
        entry.kind = ZipEntry::Kind::Other;
        break;
    }
    entry.executable = (archive_entry_perm(header) & 0111) != 0;
    entry.declaredSize = archive_entry_size_is_set(header) ? archive_entry_size(header) : -1;
    return true;
}

void ZipReader::readData(const std::function<void(std::string_view)> &sink)
{
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t count = archive_read_data(archive_, buffer, sizeof buffer);
        if (count == 0)
            return;
        if (count < 0)
            fail();
        sink(std::string_view(buffer, std::size_t(count)));
    }
}

} // namespace vellumine::commands::plugin
