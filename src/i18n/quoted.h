#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// A path or name as the loaders print it: in double quotes; backslash and quote escaped; tab, line
// feed, carriage return and NUL as \t \n \r \0; other characters that cannot be shown as \u{hex}
// (bytes that are not UTF-8 as \xHH); everything printable, Chinese included, unchanged.
std::string quotedForm(std::string_view text);

// A name that may be absent: Some("name") or None.
std::string quotedOptionalName(const std::optional<std::string> &name);

} // namespace vellumine::i18n
