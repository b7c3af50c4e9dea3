#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace vellumine::listener {

// The clipboard changes read but not yet stored when the program ended, kept in the data folder
// for the next start: a JSON array of the change payloads, in the order they were read.
inline constexpr const char *kUnstoredJournalName = "unstored_clipboard_changes.json";
// A journal past this size is not read (what it holds was bounded when it was written).
inline constexpr std::size_t kMaxJournalBytes = std::size_t(1) << 30;

// The changes kept in FILE; none when there is no file. A file that cannot be read or is no
// array of change objects is logged and left where it is, renamed aside, so it is not read again.
std::vector<nlohmann::json> readUnstoredJournal(const std::filesystem::path &file);
// Writes CHANGES whole into FILE, or removes FILE when there are none. Failures are logged.
void writeUnstoredJournal(const std::filesystem::path &file, const std::vector<nlohmann::json> &changes);

} // namespace vellumine::listener
