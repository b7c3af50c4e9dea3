#pragma once

#include "i18n/language_config.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// The text under KEY in the section SECTION of LANGUAGE's pages (see Pages::section); nothing without
// a language, such a section, or a text there.
std::optional<std::string> sectionText(const LanguageConfig *language, std::string_view section, std::string_view key);

} // namespace vellumine::i18n
