#pragma once

#include "i18n/language_config.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vellumine::i18n {

// One choice of the settings window's language select. Only ever written.
struct LocaleListEntry {
    std::string id;
    std::string name;

    void serialize(std::string &out) const;
};

using LanguageMap = std::unordered_map<std::string, LanguageConfig>;

// One entry per record, in the map's own order, from each record's own `id` and `name`.
std::vector<LocaleListEntry> collect_locale_list(const LanguageMap &languages);
// "[" entries joined by "," "]", without blanks; "[]" for none.
void serialize_locale_list(const std::vector<LocaleListEntry> &entries, std::string &out);

} // namespace vellumine::i18n
