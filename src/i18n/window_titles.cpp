#include "i18n/window_titles.h"

#include "host/web_host.h"
#include "host/web_window.h"

namespace vellumine::i18n {

namespace {

std::optional<std::string> sectionTitle(const LanguageConfig *language, const std::string &label)
{
    if (!language)
        return std::nullopt;
    const nlohmann::json *section = language->pages.section(label);
    if (!section || !section->is_object())
        return std::nullopt;
    const auto title = section->find("title");
    if (title == section->end() || !title->is_string())
        return std::nullopt;
    return title->get<std::string>();
}

} // namespace

std::optional<std::string> titleAfterSwitch(const std::string &label, const std::string &title,
                                            const LanguageConfig *before, const LanguageConfig *after)
{
    if (sectionTitle(before, label) != title)
        return std::nullopt;
    return sectionTitle(after, label);
}

void retitleWindows(host::WebHost &windows, const I18nState &state, const std::string &previousLocale)
{
    const std::optional<LanguageConfig> before = state.language(previousLocale);
    const std::optional<LanguageConfig> after = state.language(state.current_locale());
    if (!before || !after)
        return;
    for (host::WebWindow *window : windows.windows()) {
        const auto title = titleAfterSwitch(window->label().toStdString(), window->windowTitle().toStdString(),
                                            &*before, &*after);
        if (title)
            window->setWindowTitle(QString::fromStdString(*title));
    }
}

} // namespace vellumine::i18n
