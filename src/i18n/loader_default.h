#pragma once

#include "i18n/loader_context.h"
#include "i18n/state.h"

namespace vellumine::i18n {

// Makes the `languages` setting current (rewriting the legacy "chinese" and "english", and a value
// that is no text, in settings.json), then stores every file of the resource folder's locales/ as
// a language under its own `id`. Reports each failure itself and goes on.
void load_default_languages(const LoaderContext &app, I18nState &state);

} // namespace vellumine::i18n
