#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace vellumine::listener {

// The changes this run read and the list page has not yet said it stored, on disk a moment after
// they are read, so that any end of the program (a crash, kill -9, the X server gone) leaves them
// for the next start. One line per change kept ({"id":N,"change":{...}}) and one per change done
// with ({"stored":N}), appended as they come; the file is emptied whenever nothing is left
// unstored, and written anew without what was stored once that makes up most of it. A thread of
// its own writes it, so that a large copy costs the watcher no time; a change done with before it
// was written is never written. Its reader is readUnstoredJournals, whose bound it keeps.
class ChangeJournal {
public:
    struct Bounds {
        // The file never grows past this (the reader's bound).
        std::size_t maxFileBytes;
        // What the changes kept take in it at most; past it the oldest are no longer kept.
        std::size_t maxKeptBytes;
        // From this size on, a file mostly of changes done with is written anew.
        std::size_t rewriteFrom;
    };
    static const Bounds kBounds;

    explicit ChangeJournal(std::filesystem::path file, Bounds bounds = kBounds);
    // Writes what it was handed for a moment (an end that did not wait for it: the X server gone).
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal &) = delete;
    ChangeJournal &operator=(const ChangeJournal &) = delete;

    // Keeps change ID with PAYLOAD, which is not changed from now on: the writer reads it.
    void keep(std::uint64_t id, std::shared_ptr<const nlohmann::json> payload);
    // Change ID is done with: stored, or no longer to be kept.
    void forget(std::uint64_t id);
    // Takes over what earlier runs kept, once what was handed over before is written: PAYLOADS
    // under the ids 1, 2, ..., then a line naming the FROM files they came from, which are then
    // removed; should this run end before that line, FROM still holds them and these lines count
    // for nothing. Within the bound of the changes kept, with those this run kept already: past it
    // the oldest of PAYLOADS are not written (their ids are left out). Returns once written. False
    // (FROM untouched) when they could not be written, or the journal is closed.
    bool takeOver(const std::vector<nlohmann::json> &payloads, const std::vector<std::filesystem::path> &from);
    // Nothing more is taken; what was handed over is still written, then the file is closed, and
    // removed when nothing in it is left unstored.
    void close();
    // Waits up to BOUND for that; false when the writer is still busy (a hung disk).
    bool finish(std::chrono::milliseconds bound);

    // What has been written to the file so far, rewrites included.
    std::uint64_t bytesWritten() const;

private:
    // Shared with the writer thread, which may outlive the journal when a hung disk holds it.
    struct State;
    std::shared_ptr<State> state_;
    std::thread writer_;
};

} // namespace vellumine::listener
