#pragma once

#include "i18n/loader_context.h"
#include "i18n/state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// The plugin root: `pluginPath` as stored when it is a text, else local data's plugins/.
// Nothing when neither can be had.
std::optional<std::string> plugin_base_dir(const LoaderContext &app);
// The folder load_plugin_language looks at for plugin PLUGIN_ID: its own in the plugin root, the
// root itself for an id that names no folder. Found without a look at the file system or the log.
std::optional<std::string> plugin_labels_folder(const LoaderContext &app, const std::string &pluginId);

// Merges every ".json" file of PLUGIN_DIR/locales into the loaded languages.
void load_plugin_locale_dir(I18nState &state, const std::filesystem::path &pluginDir);
// Every entry of the plugin root, at start.
void load_all_plugin_languages(const LoaderContext &app, I18nState &state);
// One plugin by its id, after it was installed or updated. Reports nothing to the caller.
void load_plugin_language(const LoaderContext &app, I18nState &state, const std::string &pluginId);

} // namespace vellumine::i18n
