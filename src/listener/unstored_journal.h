#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellumine::listener {

// The clipboard changes read but not yet stored, kept in the data folder for the next start. Each
// run writes a journal of its own (ChangeJournal), numbered after those it found; a start reads
// every journal left, delivers what they kept, in order, and takes it over into its own.
inline constexpr const char *kJournalStem = "unstored_clipboard_changes";
// The one journal earlier versions wrote at their end: a JSON array of the change payloads.
inline constexpr const char *kUnstoredJournalName = "unstored_clipboard_changes.json";
// A journal past this size is not read; the writer never makes one larger.
inline constexpr std::size_t kMaxJournalBytes = std::size_t(1) << 30;
// At most this many changes are kept for a later start (the newest). The changes a start takes over
// get the ids 1 to this in its journal, those it reads itself the ids after it.
inline constexpr std::size_t kMaxKeptChanges = 20000;

// The journal named NUMBER in FOLDER.
std::filesystem::path journalPath(const std::filesystem::path &folder, std::uint64_t number);

struct JournalsFound {
    std::vector<std::filesystem::path> files; // oldest first
    std::uint64_t nextNumber = 1;             // for this run's own
};
// The journals in FOLDER (a look at its names only).
JournalsFound findUnstoredJournals(const std::filesystem::path &folder);

struct KeptChanges {
    std::vector<nlohmann::json> changes; // in the order read
    std::vector<std::filesystem::path> files; // read to the end: they may go once the changes are taken over
};
// What FILES (oldest first) kept unstored, at most MAXCHANGES of the newest. A file that cannot be
// read or is no journal is logged and renamed aside, so it is not read again.
KeptChanges readUnstoredJournals(const std::vector<std::filesystem::path> &files, std::size_t maxChanges = kMaxKeptChanges);

// A change payload as a journal line holds it.
std::string journalText(const nlohmann::json &payload);

} // namespace vellumine::listener
