#pragma once

#include "i18n/loader_context.h"
#include "i18n/state.h"

namespace vellumine::i18n {

// The start-up language step: the `languages` setting, the language files, then every plugin's
// language files. When the current id is empty or names no loaded language once the files are
// read, "zhCN" becomes current, or, when that file did not load either (it is damaged), the first
// language that did (settings.json is left as it is), so the interface never shows blank labels
// and the pages find a language. Runs before the tray is built.
void init_languages(const LoaderContext &app, I18nState &state);

} // namespace vellumine::i18n
