/*
 * Copies id and name out of each loaded language and writes the pairs as a JSON array; being
 * copies, they stay valid when the map changes.
 */
#include "i18n/locale_list.h"

#include "i18n/json_writer.h"

namespace vellumine::i18n {

void LocaleListEntry::serialize(std::string &out) const
{
    JsonObjectWriter object(out);
    object.stringMember("id", id);
    object.stringMember("name", name);
    object.finish();
}

std::vector<LocaleListEntry> collect_locale_list(const LanguageMap &languages)
{
    std::vector<LocaleListEntry> entries;
    entries.reserve(languages.size());
    for (const auto &[key, config] : languages)
        entries.push_back({config.id, config.name});
    return entries;
}

void serialize_locale_list(const std::vector<LocaleListEntry> &entries, std::string &out)
{
    out += '[';
    // The comma goes before each entry but the first, so three entries get two commas.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ',';
        entries[i].serialize(out);
    }
    out += ']';
}

} // namespace vellumine::i18n
