/*
 * Keeps the current language id and the loaded languages for use from several threads, each behind
 * its own short lock. The id is not checked against the map, so a lookup by it may find nothing;
 * tray_labels then parses the built-in labels instead.
 */
#include "i18n/state.h"

#include "i18n/output.h"

namespace vellumine::i18n {

std::string I18nState::current_locale() const
{
    std::lock_guard lock(currentLocaleMutex_);
    return currentLocale_;
}

void I18nState::set_current_locale(std::string locale)
{
    std::lock_guard lock(currentLocaleMutex_);
    currentLocale_ = std::move(locale);
}

std::optional<LanguageConfig> I18nState::language(std::string_view id) const
{
    std::lock_guard lock(languagesMutex_);
    const auto it = languageConfigs_.find(std::string(id));
    if (it == languageConfigs_.end())
        return std::nullopt;
    return it->second.clone();
}

LanguageMap I18nState::all_languages() const
{
    std::lock_guard lock(languagesMutex_);
    return languageConfigs_;
}

void I18nState::put_language(std::string id, LanguageConfig config)
{
    std::lock_guard lock(languagesMutex_);
    languageConfigs_.insert_or_assign(std::move(id), std::move(config));
}

void I18nState::add_plugin_language(PluginLanguage plugin)
{
    std::lock_guard lock(languagesMutex_);
    // Goes by the record's own `id`, as the map key may differ from it; several records can match.
    for (auto &[key, config] : languageConfigs_) {
        if (config.id != plugin.id || !config.pages.plugins.is_object())
            continue;
        // Copied rather than moved, since a later record may need the same labels. Labels already
        // under this `pluginId` are replaced.
        config.pages.plugins[plugin.pluginId] = plugin.locale;
    }
}

Tray I18nState::tray_labels() const
{
    // One lock after the other, never both: the tray builder holds its own lock around this call.
    const std::string current = current_locale();
    // CONFIG is this call's own copy, so moving its tray out leaves the stored record untouched.
    if (auto config = language(current))
        return std::move(config->pages.tray);
    writeLog(LogLevel::Info, kStateTarget, "使用默认托盘语言配置");
    return parse_tray_labels(kBuiltInTrayLabels);
}

} // namespace vellumine::i18n
