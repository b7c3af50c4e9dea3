#pragma once

#include "host/command_table.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::host {

// Files that pages opened for reading by parts, by resource id. An id belongs to the window that
// opened it; a window holds at most kMaxPerWindow at a time. Thread-safe; reads of one file
// follow each other, reads of different files run side by side.
class FileHandles {
public:
    static constexpr std::size_t kMaxPerWindow = 32;
    // Bytes per read answer at most; a reader asks again for more.
    static constexpr std::size_t kMaxReadBytes = 8u << 20;

    enum class SeekFrom { Start = 0, Current = 1, End = 2 };

    FileHandles() = default;
    FileHandles(const FileHandles &) = delete;
    FileHandles &operator=(const FileHandles &) = delete;
    ~FileHandles();

    // Opens a regular file (links followed) for reading at position 0.
    std::uint32_t open(const std::string &path, const QString &owner);
    // The new position from the start.
    std::uint64_t seek(std::uint32_t rid, const QString &owner, std::int64_t offset, SeekFrom from);
    // Up to LENGTH bytes from the position, which moves past them; empty at the end of the file.
    std::string read(std::uint32_t rid, const QString &owner, std::size_t length);
    void close(std::uint32_t rid, const QString &owner);
    // The path the file was opened at; empty for an id OWNER does not hold.
    std::string pathOf(std::uint32_t rid, const QString &owner) const;
    // A handle's calls (seek, read, close) go with its file's path on the path threads: in the
    // order the page made them, beside its other calls.
    PathGrouping grouping();
    // Closes every file of a window that has gone.
    void closeAll(const QString &owner);
    std::size_t openCount(const QString &owner) const;

private:
    struct File;
    std::shared_ptr<File> find(std::uint32_t rid, const QString &owner) const;
    // The caller holds the lock.
    std::size_t countOf(const QString &owner) const;

    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<File>> files_;
    std::uint32_t nextRid_ = 1;
};

// plugin:resources|close {rid}: closes a file opened with plugin:fs|open, after the calls made on it
// before.
void registerResourceCommands(CommandTable &table, FileHandles &handles);

} // namespace vellumine::host
