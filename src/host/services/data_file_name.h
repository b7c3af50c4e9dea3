#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellumine::host {

// The file that NAME stands for inside FOLDER. Pages name their store files and databases, so a
// name must be relative and made of plain parts ("settings.json", "plugins/notes.json"): an empty
// or absolute name, one with "..", and one that a link on the way leads out of FOLDER (or to
// nowhere) are refused with std::invalid_argument, whose text starts with WHAT.
std::filesystem::path fileInsideFolder(const std::filesystem::path &folder, const std::string &name,
                                       std::string_view what);

// As fileInsideFolder, except for a link in place of the file itself that leads out of FOLDER or
// nowhere: it is not refused but answered as it stands, unfollowed, so that the caller can leave it
// alone (a store then runs in memory, as with a folder in the file's place).
std::filesystem::path fileOrLinkInsideFolder(const std::filesystem::path &folder, const std::string &name,
                                             std::string_view what);

// Whether an unreadable file at PATH may be renamed aside and replaced: only the store files' own
// kind (".json"), never a database, an image or anything else that shares the folder.
bool mayBeSetAside(const std::filesystem::path &path);

} // namespace vellumine::host
