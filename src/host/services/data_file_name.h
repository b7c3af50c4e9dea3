#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumine::host {

// A link in place of a data file that leads nowhere (its disk is not mounted, its file was moved):
// "the file LINK is a link to TARGET, which does not exist; it was left as it is".
struct DanglingDataLink : std::invalid_argument {
    DanglingDataLink(const std::filesystem::path &link, const std::filesystem::path &target);
    std::filesystem::path link;
    // Where the links end, as they read.
    std::filesystem::path target;
};

// The file that NAME stands for inside FOLDER. Pages name their store files and databases, so a
// name must be relative and made of plain parts ("settings.json", "plugins/notes.json"): an empty
// or absolute name, one with "..", and one that a link to a folder on the way leads out of FOLDER
// (or to nowhere) are refused with std::invalid_argument, whose text starts with WHAT. A link in
// place of the file itself is the user's and is followed, out of FOLDER too: the answer is the
// file it leads to. One that leads nowhere throws DanglingDataLink and is left as it is (a
// database would be created at its target).
std::filesystem::path fileInsideFolder(const std::filesystem::path &folder, const std::string &name,
                                       std::string_view what);

// As fileInsideFolder, except for a link in place of the file itself that leads nowhere: it is not
// refused but answered as it stands, unfollowed, so that the caller can leave it alone (a store
// then runs in memory, as with a folder in the file's place).
std::filesystem::path fileOrLinkInsideFolder(const std::filesystem::path &folder, const std::string &name,
                                             std::string_view what);

// Where the links from LINK end when they lead nowhere: the first path on the way that does not
// exist (as LINK reads where they go round in a circle).
std::filesystem::path missingLinkEnd(const std::filesystem::path &link);

// Whether an unreadable file at PATH may be renamed aside and replaced: only the store files' own
// kind (".json"), never a database, an image or anything else that shares the folder.
bool mayBeSetAside(const std::filesystem::path &path);

} // namespace vellumine::host
