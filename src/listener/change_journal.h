#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::listener {

// The changes this run read and the list page has not yet said it stored, on disk from the moment
// they are read, so that any end of the program (a crash, kill -9, the X server gone) leaves them
// for the next start. One line per change kept ({"id":N,"change":{...}}) and one per change done
// with ({"stored":N}), appended as they come; the file is emptied whenever nothing is left
// unstored, and written anew without what was stored once that makes up most of it. Its reader is
// readUnstoredJournals, whose bounds it keeps. Thread-safe.
class ChangeJournal {
public:
    struct Bounds {
        // The file never grows past this (the reader's bound).
        std::size_t maxFileBytes;
        // A change whose text is longer is not kept on disk (it still goes to the page).
        std::size_t maxChangeBytes;
        // From this size on, a file mostly of changes done with is written anew.
        std::size_t rewriteFrom;
    };
    static const Bounds kBounds;

    explicit ChangeJournal(std::filesystem::path file, Bounds bounds = kBounds);
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal &) = delete;
    ChangeJournal &operator=(const ChangeJournal &) = delete;

    // Keeps change ID, its payload's JSON text PAYLOAD. False when it is not kept: too large,
    // the disk refused it (logged once), or closed.
    bool keep(std::uint64_t id, std::string_view payload);
    // Change ID is done with: stored, or no longer to be kept.
    void forget(std::uint64_t id);
    // Takes over what earlier runs kept: PAYLOADS under the ids 1, 2, ..., then a line naming the
    // FROM files they came from, which are then removed: should this run end before it, FROM still
    // holds them and these lines count for nothing. False (FROM untouched) when they could not be
    // written.
    bool takeOver(const std::vector<std::string> &payloads, const std::vector<std::filesystem::path> &from);
    // Nothing more is written. The file goes when nothing in it is left unstored; answers how many are.
    std::size_t close();

    const std::filesystem::path &file() const { return file_; }
    // What the journal has written to its file so far, rewrites included.
    std::uint64_t bytesWritten();

private:
    struct Span {
        std::uint64_t offset;
        std::size_t length;
    };
    bool ensureOpen();
    // Appends the pieces as one line; its offset, or none when the write failed.
    bool append(std::initializer_list<std::string_view> pieces, std::uint64_t *offset = nullptr);
    void writeFailed(int error);
    // Writes the file anew with only the changes still kept.
    bool rewrite();
    std::size_t keptBytes() const;

    const std::filesystem::path file_;
    const Bounds bounds_;
    std::mutex mutex_;
    int fd_ = -1;
    bool closed_ = false;
    bool failed_ = false; // a write failed: told once
    std::uint64_t size_ = 0;
    std::uint64_t written_ = 0;
    std::map<std::uint64_t, Span> kept_; // by id
    std::size_t keptBytes_ = 0;
    std::string takenOverFrom_; // the line naming the files taken over, while it counts
};

} // namespace vellumine::listener
