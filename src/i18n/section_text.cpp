/*
 * Looks up one text in a language's pages, treating an absent or wrongly typed step as no text.
 */
#include "i18n/section_text.h"

namespace vellumine::i18n {

std::optional<std::string> sectionText(const LanguageConfig *language, std::string_view section, std::string_view key)
{
    if (!language)
        return std::nullopt;
    const nlohmann::json *found = language->pages.section(section);
    if (!found || !found->is_object())
        return std::nullopt;
    const auto text = found->find(key);
    // An empty string is still a text and is returned as such.
    if (text == found->end() || !text->is_string())
        return std::nullopt;
    return text->get<std::string>();
}

} // namespace vellumine::i18n
