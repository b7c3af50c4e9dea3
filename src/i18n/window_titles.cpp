/*
 * Retitles open windows after a language switch by comparing each title with the one the previous
 * language has for that window's label. The new language id must already be set in STATE, and the
 * old one passed in, since both records are looked up here. If either is not loaded, the titles
 * stay as they are.
 */
#include "i18n/window_titles.h"

#include "host/web_host.h"
#include "host/web_window.h"
#include "i18n/section_text.h"

namespace vellumine::i18n {

namespace {

constexpr std::string_view kTitle = "title";

} // namespace

std::optional<std::string> titleAfterSwitch(const std::string &label, const std::string &title,
                                            const LanguageConfig *before, const LanguageConfig *after)
{
    // An absent old title is unequal to any string, even an empty one, so such a window is left
    // alone.
    if (sectionText(before, label, kTitle) != title)
        return std::nullopt;
    return sectionText(after, label, kTitle);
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
