#pragma once

#include "host/command_table.h"
#include "i18n/loader_context.h"
#include "i18n/state.h"

#include <functional>
#include <string>

namespace vellumine::i18n {

// The locale commands' answers, callable without the command table. Failures throw
// host::CommandError with the text the page receives.

// Compact JSON text of the loaded languages' {id, name}, in the map's own order.
std::string get_locales(const I18nState &state);
// The current language's `uiLocale`, or "zhCN" while it is not loaded.
std::string get_ui_locale(const I18nState &state);
// Compact JSON text of one of the current language's twelve sections.
std::string get_page_locale(const I18nState &state, const std::string &page);
// The current language as compact JSON text, members in member order.
std::string get_current_locale(const I18nState &state);
void load_plugin_locales(const LoaderContext &app, I18nState &state, const std::string &pluginId);
// Told after a switch, with the language current before it: the program then rebuilds its tray
// menu and retitles its windows.
using LanguageSwitched = std::function<void(const std::string &previousLocale)>;

// Makes LOCALE current (any text), then tells SWITCHED.
void update_current_locale(I18nState &state, const std::string &locale, const LanguageSwitched &switched);

// Registers the six commands (synchronous, on the GUI thread). STATE and what APP points to must
// outlive the table; SWITCHED may be empty while there is no tray and no window.
void registerLocaleCommands(host::CommandTable &table, I18nState &state, LoaderContext app,
                            LanguageSwitched switched);

} // namespace vellumine::i18n
