#pragma once

#include "listener/unstored_journal.h"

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
// unstored, and written anew without what was stored once that makes up most of it (or the next
// change would take it past its bound): beside it first, the change that set it off first, then
// renamed over it, so that at every moment each change kept is in the one or the other. A thread of
// its own writes it, so that a large copy costs the watcher no time; a change done with before it
// was written is never written. Its reader is readUnstoredJournals, whose bound it keeps. It opens
// no file through a link.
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

    // Keeps change ID with PAYLOAD, which is not changed from now on: the writer reads it. ABOUT is
    // what a log line says of it, should it not be kept (empty: what the payload tells).
    void keep(std::uint64_t id, std::shared_ptr<const nlohmann::json> payload, std::string about = {});
    // Change ID is done with: stored, or no longer to be kept. True when the journal has said already
    // that it does not keep it (past a bound of its own): the change needs no other word.
    bool forget(std::uint64_t id);
    // Takes over what earlier runs kept (KEPT, as read), once what was handed over before is written:
    // its changes under the ids 1, 2, ... (see firstTakenOver), then a line naming the files they
    // came from, which are then let go (letGoOf); should this run end before that line, the files
    // still hold them and these lines count for nothing. Within the bound of the changes kept, with
    // those this run kept already: past it the oldest are not written (their ids are left out), and
    // one past it alone is not either. Returns once written. False (the files untouched) when they
    // could not be written, or the journal is closed.
    bool takeOver(const KeptChanges &kept);
    // Nothing more is taken; what was handed over is still written, then the file is closed, and
    // removed when nothing in it is left unstored.
    void close();
    // Waits up to BOUND for that; false when the writer is still busy (a hung disk). Changes whose
    // writes failed and that are still unstored are logged once the file is closed.
    bool finish(std::chrono::milliseconds bound);
    // At an end that does not wait for the writer any longer: one warning for each change handed to
    // it and not on disk (the one being written, those waiting, those whose write failed).
    void logUnwrittenGivenUp();

    // What has been written to the file so far, rewrites included.
    std::uint64_t bytesWritten() const;

private:
    // Shared with the writer thread, which may outlive the journal when a hung disk holds it.
    struct State;
    std::shared_ptr<State> state_;
    std::thread writer_;
};

} // namespace vellumine::listener
