#pragma once

#include "i18n/state.h"

#include <optional>
#include <string>

namespace vellumine::host {
class WebHost;
}

namespace vellumine::i18n {

// The title a window takes when the language changes from BEFORE to AFTER: the `title` of its own
// section (the one its label names) in AFTER, when the window shows that section's title of BEFORE,
// as the window openers title them. Nothing for a title of its own (the main window's "Vellumine",
// a plugin's) or when AFTER has no such title.
std::optional<std::string> titleAfterSwitch(const std::string &label, const std::string &title,
                                            const LanguageConfig *before, const LanguageConfig *after);

// Gives every open window of WINDOWS its title in the current language of STATE, as above.
void retitleWindows(host::WebHost &windows, const I18nState &state, const std::string &previousLocale);

} // namespace vellumine::i18n
