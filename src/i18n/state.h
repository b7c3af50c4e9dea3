#pragma once

#include "i18n/language_config.h"
#include "i18n/locale_list.h"
#include "i18n/plugin_language.h"
#include "i18n/tray.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// The process's language data: the current language id and every loaded language. Two locks, one
// per member; no operation holds both, and every read hands out a copy.
class I18nState {
public:
    static constexpr std::string_view kDefaultLocale = "zhCN";

    I18nState() = default;
    I18nState(const I18nState &) = delete;
    I18nState &operator=(const I18nState &) = delete;

    std::string current_locale() const;
    // Any text, loaded or not.
    void set_current_locale(std::string locale);

    std::optional<LanguageConfig> language(std::string_view id) const;
    LanguageMap all_languages() const;
    // Stores CONFIG under ID, replacing a record stored there.
    void put_language(std::string id, LanguageConfig config);
    // Sets PLUGIN's labels under its `pluginId` in the `plugins` object of every language whose own
    // `id` equals the plugin's; a `plugins` section that is no object is left as it is.
    void add_plugin_language(PluginLanguage plugin);
    // The current language's tray labels, or the built-in ones (logged) when it is not loaded.
    Tray tray_labels() const;

private:
    mutable std::mutex currentLocaleMutex_;
    std::string currentLocale_{kDefaultLocale};
    mutable std::mutex languagesMutex_;
    LanguageMap languageConfigs_;
};

} // namespace vellumine::i18n
