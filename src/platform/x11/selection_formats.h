#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumine::platform {

// The text targets, in the order they are preferred.
inline const std::vector<std::string> kTextTargets = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                                      "TEXT"};

// The file-list targets, in the order they are preferred: the standard list, then the form that
// GNOME's file managers and their relatives may offer alone.
inline const std::string kUriListTarget = "text/uri-list";
inline const std::string kGnomeFilesTarget = "x-special/gnome-copied-files";
inline const std::vector<std::string> kFileListTargets = {kUriListTarget, kGnomeFilesTarget};

// The target by which password managers mark a copy secret, and whether its data says so:
// "secret", as KDE's tools and KeePassXC write it (a trailing NUL or line end allowed).
inline const std::string kSecretHintTarget = "x-kde-passwordManagerHint";
bool isSecretHint(const std::string &data);

// Selection text, cut at its first NUL. STRING is Latin-1, made UTF-8; UTF-8 types keep their
// bytes, broken sequences too; any other type (TEXT's answer may be any) is taken as UTF-8 when it
// is valid UTF-8, else as Latin-1.
std::string decodeSelectionText(const std::string &type, const std::string &data);

// The local paths of a text/uri-list, in order, each entry ending at its first NUL; nothing when it
// names anything but local files (browsers put links there) or nothing at all.
std::optional<std::vector<std::string>> parseUriList(const std::string &data);

// The local paths of an x-special/gnome-copied-files list: "copy" or "cut", then one URI a line.
// Nothing for any other first line, or as parseUriList gives nothing.
std::optional<std::vector<std::string>> parseGnomeCopiedFiles(const std::string &data);

// The entries of a text/uri-list as a text, one a line; nothing when it has none.
std::optional<std::string> uriListText(const std::string &data);

} // namespace vellumine::platform
