#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace vellumine::host {

// Gives the new file open at FD what the file at OLD_PATH (described by OLD) is besides its bytes:
// its owner and group (where the writer may give them), its mode, and its extended attributes,
// which hold its ACLs and security labels too; attributes the new file got from its folder and
// the old one lacks are taken off. Answers whether the new file now has all of that, so that
// renaming it over the old one changes nothing but the bytes.
bool carryOverAttributes(int fd, const std::filesystem::path &oldPath, const struct stat &old);

} // namespace vellumine::host
