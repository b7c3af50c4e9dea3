#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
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
// No line the writer writes is longer: the changes it keeps take at most this much of a journal.
inline constexpr std::size_t kMaxJournalLineBytes = kMaxJournalBytes / 4;
// At most this many changes are kept for a later start (the newest). The changes a start takes over
// get the ids 1 to this in its journal, those it reads itself the ids after it.
inline constexpr std::size_t kMaxKeptChanges = 20000;
// Of COUNT changes taken over from earlier runs, the index of the first kept: the newest
// kMaxKeptChanges are, under the ids 1, 2, ... in order, in the journal and in the delivery alike.
inline constexpr std::size_t firstTakenOver(std::size_t count)
{
    return count > kMaxKeptChanges ? count - kMaxKeptChanges : 0;
}

// The journal named NUMBER in FOLDER.
std::filesystem::path journalPath(const std::filesystem::path &folder, std::uint64_t number);
// Where JOURNAL is written anew before that takes its name. One that a run killed meanwhile left
// is read with its journal at the next start, which then lets both go: between them they hold every
// change the journal kept.
std::filesystem::path journalRewritePath(const std::filesystem::path &journal);

struct JournalsFound {
    std::vector<std::filesystem::path> files; // oldest first
    std::uint64_t nextNumber = 1;             // for this run's own
};
// The journals in FOLDER (a look at its names only); a journal of which only a rewrite is left is
// named too.
JournalsFound findUnstoredJournals(const std::filesystem::path &folder);

struct KeptChanges {
    std::vector<nlohmann::json> changes; // in the order read
    // Read to the end, rewrites left over among them: they may go once the changes are taken over.
    std::vector<std::filesystem::path> files;
    // Of FILES, those with lines this version cannot read, and how many: they are set aside, never
    // removed.
    std::map<std::filesystem::path, std::size_t> skippedLines;
    // What log lines say of the oldest changes of FILES past the bound, which are not read: told
    // once the files go.
    std::vector<std::string> dropped;
};
// What FILES (oldest first) kept unstored, at most MAXCHANGES of the newest. A file that cannot be
// read, is no journal or is a link is logged and renamed aside, so it is not read again: no link is
// followed.
KeptChanges readUnstoredJournals(const std::vector<std::filesystem::path> &files, std::size_t maxChanges = kMaxKeptChanges);
// Once what KEPT holds is in a journal of this run: its files go, and those with lines skipped are
// renamed aside and logged with the count; each change dropped is logged.
void letGoOf(const KeptChanges &kept);

// A change payload as a journal line holds it.
std::string journalText(const nlohmann::json &payload);

} // namespace vellumine::listener
