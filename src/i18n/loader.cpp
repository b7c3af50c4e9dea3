#include "i18n/loader.h"

#include "i18n/loader_default.h"
#include "i18n/loader_plugins.h"
#include "i18n/output.h"

#include <algorithm>

namespace vellumine::i18n {

namespace {

// The current id when it names a loaded language; else "zhCN" when that loaded, else the first id
// that loaded, in name order; "zhCN" while none loaded at all.
std::string languageThatLoaded(const I18nState &state)
{
    const std::string current = state.current_locale();
    if (!current.empty() && state.language(current))
        return current;
    if (state.language(I18nState::kDefaultLocale))
        return std::string(I18nState::kDefaultLocale);
    const LanguageMap loaded = state.all_languages();
    const auto first = std::min_element(loaded.begin(), loaded.end(),
                                        [](const auto &a, const auto &b) { return a.first < b.first; });
    return first == loaded.end() ? std::string(I18nState::kDefaultLocale) : first->first;
}

} // namespace

void init_languages(const LoaderContext &app, I18nState &state)
{
    writeLog(LogLevel::Info, kLoaderTarget, "系统语言初始化...");
    printProgress("正在获取用户设置的语言\n");
    load_default_languages(app, state);

    state.set_current_locale(languageThatLoaded(state));

    printProgress("加载用户自定义语言文件\n");
    printProgress("用户自定义语言文件加载完成\n");
    load_all_plugin_languages(app, state);
    writeLog(LogLevel::Info, kLoaderTarget, "语言初始化完成");
}

} // namespace vellumine::i18n
