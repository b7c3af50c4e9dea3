#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumine::platform {

// The text targets, in the order they are preferred.
inline const std::vector<std::string> kTextTargets = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                                      "TEXT"};

// Selection text as UTF-8, cut at its first NUL. STRING is Latin-1; UTF-8 types keep their bytes,
// with U+FFFD for broken sequences; any other type (TEXT's answer may be any) is taken as UTF-8
// when it is valid UTF-8, else as Latin-1.
std::string decodeSelectionText(const std::string &type, const std::string &data);

// The local paths of a text/uri-list, in order; nothing when it names anything but local files
// (browsers put links there) or nothing at all.
std::optional<std::vector<std::string>> parseUriList(const std::string &data);

} // namespace vellumine::platform
